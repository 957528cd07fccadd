// The form's controls of a RecordingView as the core reads them, for the
// tests of the dialog's parts that need an Operator without the model: a
// combo box reads as no selection while FormMemory says its text was typed.
#pragma once

#include <string>

#include "RecordingView.h"
#include "app/common/FormMemory.h"
#include "platform/Operator.h"

namespace ictag::test {

struct ViewControls final : Operator {
    explicit ViewControls(RecordingView& v) : view(v) {}
    RecordingView& view;
    const FormMemory* form = nullptr;
    std::vector<std::string> boxes;

    Answer MessageBox(const std::string& text, Buttons) override {
        boxes.push_back(text);
        return Answer::Ok;
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    std::string GetControlText(int id) override { return view.ControlText(id); }
    void SetControlText(int id, const std::string& text) override { view.SetControlText(id, text); }
    int GetComboIndex(int id) override { return form && form->ComboTyped(id) ? -1 : view.ComboSelection(id); }
    int GetCheckState(int id) override { return view.Checked(id) ? 1 : 0; }
    void EnableControl(int id, bool enable) override { view.EnableControl(id, enable); }
};

}  // namespace ictag::test
