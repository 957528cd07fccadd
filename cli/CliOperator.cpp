#include "cli/CliOperator.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "platform/StopSignals.h"
#include "reader/ReaderDiscovery.h"
#include "rero/DiroraCore.h"

#include "cli/Terminal.h"
#include "tag/CollectForm.h"

namespace ictag::cli {

CliOperator::CliOperator(Confirm confirm, FormOptions form)
    : confirm_(confirm), form_(std::move(form)), progressOnTerminal_(IsTerminal(2)) {}

CliOperator::Confirm CliOperator::ConfirmFor(bool yes) {
    if (yes) return Confirm::Yes;
    return IsTerminal(0) ? Confirm::AskTerminal : Confirm::No;
}

void CliOperator::Notice(const std::string& text) {
    if (progressShown_) {
        std::fputs("\r\033[K", stderr);
        progressShown_ = false;
    }
    std::fprintf(stderr, "note: %s\n", text.c_str());
}

Answer CliOperator::MessageBox(const std::string& text, Buttons buttons) {
    if (progressShown_) {
        std::fputs("\r\033[K", stderr);
        progressShown_ = false;
    }
    // A retry prompt that keeps coming back (polling for a card with --wait)
    // is printed once. The command line has no buttons to speak of.
    if (!(buttons == Buttons::RetryCancel && text == lastShown_)) {
        std::string said = text;
        if (said.rfind(kNoReaderMessage, 0) == 0) {
            said.replace(0, std::strlen(kNoReaderMessage), kNoReaderCommandLineMessage);
        }
        std::fprintf(stderr, "%s\n", said.c_str());
        std::fflush(stderr);
    }
    lastShown_ = text;
    Answer answer = Answer::Ok;
    switch (buttons) {
        case Buttons::Ok:
            answer = Answer::Ok;
            break;
        case Buttons::OkCancel:
            if (confirm_ == Confirm::Yes) {
                answer = Answer::Ok;
            } else if (confirm_ == Confirm::No) {
                answer = Answer::Cancel;
            } else {
                std::fputs("続行しますか？ [y/N] ", stderr);
                std::fflush(stderr);
                std::string line;
                std::getline(std::cin, line);
                answer = (line == "y" || line == "Y" || line == "yes") ? Answer::Ok : Answer::Cancel;
            }
            break;
        case Buttons::RetryCancel:
            answer = (retry && retry(text)) ? Answer::Retry : Answer::Cancel;
            break;
    }
    return answer;
}

std::string CliOperator::GetControlText(int id) { return FormText(form_, id); }

int CliOperator::GetComboIndex(int id) { return FormComboIndex(form_, id); }

int CliOperator::GetCheckState(int id) { return FormCheckState(form_, id); }

void CliOperator::ReportProgress(ProgressKind kind, int done, int total) {
    NoteStopProgress(kind, done, total);
    if (!progressOnTerminal_) return;
    const char* what = kind == ProgressKind::Scan ? "port" : kind == ProgressKind::Write ? "block" : "read";
    std::fprintf(stderr, "\r\033[K%s%s %d/%d", progressPrefix.c_str(), what, done, total);
    progressShown_ = done < total;
    if (!progressShown_) std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

bool CliOperator::ContinueWithOtherReader(const std::string& before, const std::string& after) {
    ShowStatus("");
    std::fprintf(stderr, "%s\n", ReaderChangedText(before, after).c_str());
    std::fflush(stderr);
    return false;
}

void CliOperator::ShowStatus(const std::string& text) {
    if (!progressOnTerminal_) return;
    std::fprintf(stderr, "\r\033[K%s%s", text.empty() ? "" : progressPrefix.c_str(), text.c_str());
    progressShown_ = !text.empty();
    std::fflush(stderr);
}

bool CollectFormOptions(CliOperator& op, TagForm& record) {
    ResetTagForm(record);
    OnBnClickedSendMail(op, record);
    return CollectForm(op, record) != 0;
}

}  // namespace ictag::cli
