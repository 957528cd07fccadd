/*
 * Answers the core's dialog calls without a dialog: control reads come from the stored form
 * options, message boxes from the confirmation mode, the `retry` callback or a typed line. Output
 * takes one of two routes, standard error or the `statusTo` and `sayTo` callbacks. On the
 * terminal, progressShown_ and shownLine_ remember the status line on screen; Say() does not clear
 * that line, so its callers do so first.
 */
#include "cli/CliOperator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "platform/ShownText.h"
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
    if (progressShown_ && !sayTo) {
        std::fputs(ClearLineText(shownLine_, TerminalTakesEscapes()).c_str(), stderr);
        progressShown_ = false;
        shownLine_.clear();
    }
    // A retry prompt that keeps coming back (polling for a card with --wait)
    // is printed once. The command line has no buttons to speak of.
    if (!(buttons == Buttons::RetryCancel && text == lastShown_)) {
        std::string said = text;
        // Only the leading sentence is swapped, so whatever follows it in the text is kept.
        if (said.rfind(kNoReaderMessage, 0) == 0) {
            said.replace(0, std::strlen(kNoReaderMessage), kNoReaderCommandLineMessage);
        }
        Say(said);
    }
    // Keeps the text as the core gave it, not the reworded one, since the next call compares
    // against the core's text. Another box in between makes a repeated prompt print again.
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
                // At end of input the line stays empty, which counts as Cancel; so does "Yes", as
                // just these three spellings match.
                answer = (line == "y" || line == "Y" || line == "yes") ? Answer::Ok : Answer::Cancel;
            }
            break;
        case Buttons::RetryCancel:
            // The test of `retry` comes first because calling an empty std::function throws.
            answer = (retry && retry(text)) ? Answer::Retry : Answer::Cancel;
            break;
    }
    return answer;
}

std::string CliOperator::GetControlText(int id) { return FormText(form_, id); }

int CliOperator::GetComboIndex(int id) { return FormComboIndex(form_, id); }

int CliOperator::GetCheckState(int id) { return FormCheckState(form_, id); }

void CliOperator::ReportProgress(ProgressKind kind, int done, int total) {
    const char* what = kind == ProgressKind::Scan ? "port" : kind == ProgressKind::Write ? "block" : "read";
    if (statusTo) {
        // With prefix "card 3: ", block 4 of 64 gives "card 3: block 4/64"; 64 of 64 gives "",
        // which clears the line.
        statusTo(done < total ? progressPrefix + what + " " + std::to_string(done) + "/" + std::to_string(total) : "");
        return;
    }
    // Comes before the terminal test, so progress is noted even when standard error is redirected.
    NoteStopProgress(kind, done, total);
    if (!progressOnTerminal_) return;
    ShowLine(progressPrefix + what + " " + std::to_string(done) + "/" + std::to_string(total));
    progressShown_ = done < total;
    if (!progressShown_) ShowLine("");
}

bool CliOperator::ContinueWithOtherReader(const std::string& before, const std::string& after) {
    ShowStatus("");
    Say(ReaderChangedText(before, after));
    return false;
}

void CliOperator::Say(const std::string& text) {
    // Line by line, each with its control characters written out: a text
    // may carry a cell or an option.
    for (std::size_t at = 0; at <= text.size();) {
        // The end is capped at the text's size: "a\nb" gives "a" (0 to 1), then "b" (2 to 3), and
        // `at` = 4 ends the loop. An empty text still gives one empty line.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = ShownText(std::string_view(text).substr(at, end - at));
        if (sayTo) sayTo(line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
        at = end + 1;
    }
    if (!sayTo) std::fflush(stderr);
}

void CliOperator::ShowStatus(const std::string& text) {
    if (statusTo) {
        statusTo(text.empty() ? "" : progressPrefix + text);
        return;
    }
    if (!progressOnTerminal_) return;
    ShowLine(text.empty() ? "" : progressPrefix + text);
    progressShown_ = !text.empty();
}

void CliOperator::ShowLine(const std::string& line) {
    // One write for the whole change, so that the console never shows half.
    const std::string text = ClearLineText(shownLine_, TerminalTakesEscapes()) + line;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    // The next change needs this line to work out what to erase.
    shownLine_ = line;
}

bool CollectFormOptions(CliOperator& op, TagForm& record) {
    ResetTagForm(record);
    OnBnClickedSendMail(op, record);
    return CollectForm(op, record) != 0;
}

}  // namespace ictag::cli
