// Runs over many cards (WriteStack) on a stack of simulated cards and, for
// the card wait, as a transcript of the line: which card is written, a
// failed card written again when it is laid again, a card already written
// told once, the stops, the summary's counts and the log. Time is virtual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ControlIds.h"
#include "reader/ReaderCommands.h"
#include "rero/CardLog.h"
#include "rero/CardStack.h"
#include "rero/DiroraCore.h"
#include "rero/Sha256.h"
#include "rero/TagWriting.h"
#include "support/FakeLine.h"
#include "support/MemoryLog.h"
#include "support/OpenLine.h"
#include "support/ScriptedOperator.h"
#include "support/SimOnFakeLine.h"

namespace ictag {
namespace {

using test::Ack;
using test::Hex;
using test::kPollHex;
using test::PollReplyHex;

constexpr const char* kDevice = "/dev/ttyUSB0";

// The last byte of a card's ID: the stacks here number their cards.
std::string Short(const std::uint8_t* id) { return Hex(id + kReroIdSize - 1, 1); }

// What the run tells, one event a line; what it is asked comes from `stop`.
struct Listener : StackListener {
    explicit Listener(ScriptedOperator& o) : op(o) {}
    ScriptedOperator& op;
    std::function<StopRequest()> stop;
    std::vector<std::string> events;
    int started = 0;             // the attempts begun
    std::size_t progressAt = 0;  // the operator's progress entries when the last one began
    int questions = 0;

    StopRequest Stop() override {
        // A run that never ends is a fault of the run, not a test that hangs.
        if (++questions > 100000) return StopRequest::Now;
        return stop ? stop() : StopRequest::None;
    }
    void StopHeard(StopRequest request, bool writing) override {
        const bool reading = !op.progress.empty() && op.progress.back().kind == ProgressKind::Dump;
        events.push_back(std::string("heard ") + (request == StopRequest::Now ? "now" : "after-card") +
                         (writing ? reading ? " reading back" : " writing" : " waiting"));
    }
    void WaitingForCard(const RunSlot& slot, bool takeOffFirst) override {
        events.push_back("wait " + std::to_string(slot.card) + (takeOffFirst ? " take off" : ""));
    }
    void AlreadyWritten(const ReroId& id) override { events.push_back("already " + Short(id)); }
    void CardStarted(const RunSlot& slot, const ReroId& id, bool retry) override {
        ++started;
        progressAt = op.progress.size();
        events.push_back("card " + std::to_string(slot.card) + " " + Short(id) + (retry ? " again" : ""));
    }
    void CardDone(const RunSlot& slot, const WriteOutcome& outcome, bool) override {
        const char* result = outcome.result == WriteOutcome::Result::Written       ? "written"
                             : outcome.result == WriteOutcome::Result::NotVerified ? "not verified"
                             : outcome.interrupted                                 ? "stopped"
                                                                                   : "failed";
        events.push_back("done " + std::to_string(slot.card) + " " + Short(outcome.reroId) + " " + result +
                         (outcome.failedBlock >= 0 ? " " + std::to_string(outcome.failedBlock) : ""));
    }
    // Blocks acknowledged since the last attempt began.
    int BlocksOfThisCard() const { return static_cast<int>(op.progress.size() - progressAt) - 1; }
};

// A log line's fields after the time: run, customer, card, row, result,
// block, verify, SHA-256.
std::vector<std::string> LogLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(lines.empty() ? line : line.substr(line.find(',') + 1));
    }
    return lines;
}

// A stack of numbered simulated cards on the line, each card's memory kept
// by its short ID, and the form of the run. The fixture holds one; a case
// of a table makes its own.
struct StackRig : test::LinkRig {
    explicit StackRig(int cards = 3) {
        test::PlugIn(line, reader, kDevice);
        line.Open(kDevice);
        reader.onCardLaid = [this](const sim::CardId& id) {
            const auto kept = stored.find(Short(id.data()));
            if (kept == stored.end()) std::memset(reader.memory, 0, sizeof reader.memory);
            else
                std::memcpy(reader.memory, kept->second.data(), sizeof reader.memory);
        };
        reader.onWrite = [this](const std::uint8_t* memory) {
            stored[Short(reader.Config().cardId)].assign(memory, memory + kTagImageSize);
            return true;
        };
        stack = sim::SimReader::NumberedCards(cards);
        ResetTagForm(state.form);
        op.texts[IDC_URL] = "http://t.example.jp/?IDm=[IM]";
        op.texts[IDC_POPUP] = "stack";
        op.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
        DiroraState scratch = state;
        ScriptedOperator quiet = op;
        BuildFormImage(quiet, scratch, image);
        digest = Sha256Hex(Sha256Of(image, kTagImageSize));
    }
    void FaultOn(std::initializer_list<int> cards) {
        for (int card : cards) reader.LimitFaultsToCard(stack.at(card - 1));
    }
    StackSummary Run(StackOptions options) {
        reader.PlayStack(stack);
        return WriteStack(op, link, state, clock, options, listener);
    }
    // The card holds the form's image.
    bool Holds(int card) const {
        char id[3];
        std::snprintf(id, sizeof id, "%02X", card);
        const auto kept = stored.find(id);
        return kept != stored.end() && std::memcmp(kept->second.data(), image, kTagImageSize) == 0;
    }

    sim::SimReader reader;
    std::vector<sim::CardId> stack;
    ScriptedOperator op;
    DiroraState state;
    Listener listener{op};
    std::map<std::string, std::vector<std::uint8_t>> stored;
    std::uint8_t image[kTagImageSize];
    std::string digest;
};

StackOptions Cards(int count, bool verify = false, bool stopOnError = false) {
    StackOptions options;
    options.count = count;
    options.verify = verify;
    options.stopOnError = stopOnError;
    return options;
}

TEST(CardRun, TwentyCardsWhereTwoFailOnceAndAreLaidAgain) {
    // --repeat 20 --verify --fast on a stack of 20, cards 5 and 12 refusing
    // block 35 the first time.
    StackRig rig(20);
    rig.link.SetTiming({true, 20});
    rig.reader.AddFault({sim::FaultKind::RefuseAtBlock, 35});
    rig.FaultOn({5, 12});
    rig.reader.FaultOnce();
    std::string log;
    CardLog cardLog;
    std::string error;
    ASSERT_TRUE(cardLog.Open(std::make_unique<test::MemoryLog>(&log), "cards.csv", error));
    StackOptions options = Cards(20, true);
    options.log = &cardLog;
    options.runId = "20261222T140511+0900-4321";
    options.now = [] { return std::time_t{0}; };

    const StackSummary summary = rig.Run(options);

    EXPECT_EQ(summary.written, 20);
    EXPECT_EQ(summary.failed, 2);
    EXPECT_EQ(summary.retried, 2);
    EXPECT_EQ(summary.notVerified, 0);
    EXPECT_EQ(summary.notReached, 0);
    EXPECT_EQ(summary.leftFailed, 0);
    EXPECT_EQ(summary.end, RunEnd::Done);
    EXPECT_TRUE(summary.logError.empty());
    for (int card = 1; card <= 20; ++card) EXPECT_TRUE(rig.Holds(card)) << card;
    EXPECT_TRUE(rig.op.messages.empty());  // a run opens no box

    // 22 attempts; a failed one takes no card of the 20.
    std::vector<std::string> attempts, expected;
    for (const std::string& e : rig.listener.events)
        if (e.rfind("card ", 0) == 0 || e.rfind("done 5", 0) == 0 || e.rfind("done 12", 0) == 0) attempts.push_back(e);
    for (int card = 1; card <= 20; ++card) {
        char id[3];
        std::snprintf(id, sizeof id, "%02X", card);
        expected.push_back("card " + std::to_string(card) + " " + id);
        if (card == 5 || card == 12) {
            expected.push_back("done " + std::to_string(card) + " " + id + " failed 35");
            expected.push_back("card " + std::to_string(card) + " " + id + " again");
            expected.push_back("done " + std::to_string(card) + " " + id + " written");
        }
    }
    EXPECT_EQ(attempts, expected);

    // The header, then a line per attempt, each naming the image sent.
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], kCardLogHeader);
    const std::string run = "20261222T140511+0900-4321,0000,";
    EXPECT_EQ(lines[1], run + "0000000000000001,,written,,ok," + rig.digest);
    EXPECT_EQ(lines[5], run + "0000000000000005,,failed,35,off," + rig.digest);
    EXPECT_EQ(lines[6], run + "0000000000000005,,written,,ok," + rig.digest);
    EXPECT_EQ(lines[13], run + "000000000000000C,,failed,35,off," + rig.digest);
    EXPECT_EQ(lines[22], run + "0000000000000014,,written,,ok," + rig.digest);
}

TEST(CardRun, WhatEndsARunAndWhatItCounts) {
    struct Case {
        const char* what;
        std::function<void(StackRig&)> setUp;
        StackOptions options;
        std::vector<std::string> events;
        int written, failed, notVerified, retried, notReached, leftFailed;
        RunEnd end = RunEnd::Done;
    } cases[] = {
        {"a card that reads back different once is written again when it is laid again",
         [](StackRig& rig) {
             rig.reader.AddFault({sim::FaultKind::CorruptBlock, 9});
             rig.FaultOn({2});
             rig.reader.FaultOnce();
         },
         Cards(3, true),
         {"wait 1", "card 1 01", "done 1 01 written", "wait 2 take off", "card 2 02", "done 2 02 failed 9",
          "wait 2 take off", "card 2 02 again", "done 2 02 written", "wait 3 take off", "card 3 03",
          "done 3 03 written"},
         3,
         1,
         0,
         1,
         0,
         0},
        {"a failed card not laid again stays failed while another takes its place",
         [](StackRig& rig) {
             rig.reader.AddFault({sim::FaultKind::RefuseAtBlock, 20});
             rig.FaultOn({2});
         },
         Cards(3),
         {"wait 1", "card 1 01", "done 1 01 written", "wait 2 take off", "card 2 02", "done 2 02 failed 20",
          "wait 2 take off", "card 2 03", "done 2 03 written", "wait 3 take off", "card 3 04", "done 3 04 written"},
         3,
         1,
         0,
         0,
         0,
         1},
        {"stop on error ends the run at the first attempt that failed",
         [](StackRig& rig) {
             rig.reader.AddFault({sim::FaultKind::RefuseAtBlock, 20});
             rig.FaultOn({2});
             rig.reader.FaultOnce();
         },
         Cards(3, false, true),
         {"wait 1", "card 1 01", "done 1 01 written", "wait 2 take off", "card 2 02", "done 2 02 failed 20"},
         1,
         1,
         0,
         0,
         2,
         1,
         RunEnd::StoppedOnError},
        {"a card written in this run and laid again is told once and not written",
         [](StackRig& rig) {
             rig.stack = {rig.stack[0], rig.stack[1], rig.stack[0], rig.stack[2]};
             rig.reader.TakeOffAfterIdlePolls(3);
         },
         Cards(3),
         {"wait 1", "card 1 01", "done 1 01 written", "wait 2 take off", "card 2 02", "done 2 02 written",
          "wait 3 take off", "already 01", "card 3 03", "done 3 03 written"},
         3,
         0,
         0,
         0,
         0,
         0},
        {"the reader unplugged ends the run",
         [](StackRig& rig) {
             rig.reader.AddFault({sim::FaultKind::HangUpAtBlock, 30});
             rig.FaultOn({2});
         },
         Cards(3),
         {"wait 1", "card 1 01", "done 1 01 written", "wait 2 take off", "card 2 02", "done 2 02 failed 30"},
         1,
         1,
         0,
         0,
         2,
         1,
         RunEnd::ReaderLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StackRig rig(4);
        c.setUp(rig);
        const StackSummary summary = rig.Run(c.options);
        EXPECT_EQ(rig.listener.events, c.events);
        EXPECT_EQ(summary.written, c.written);
        EXPECT_EQ(summary.failed, c.failed);
        EXPECT_EQ(summary.notVerified, c.notVerified);
        EXPECT_EQ(summary.retried, c.retried);
        EXPECT_EQ(summary.notReached, c.notReached);
        EXPECT_EQ(summary.leftFailed, c.leftFailed);
        EXPECT_EQ(summary.end, c.end);
        EXPECT_TRUE(rig.op.messages.empty());
    }
}

TEST(CardRun, AStopIsHeardAtOnceAndEndsTheRunWhereItWasAskedFor) {
    struct Case {
        const char* what;
        std::function<StopRequest(const Listener&)> stop;
        bool verify;
        std::vector<std::string> tail;  // the last events
        int written, failed, notReached;
        bool stoppedNow;
    } cases[] = {
        {"the first request during a card: the card is finished",
         [](const Listener& l) {
             return l.started == 1 && l.BlocksOfThisCard() >= 10 ? StopRequest::AfterCard : StopRequest::None;
         },
         false,
         {"card 1 01", "heard after-card writing", "done 1 01 written"},
         1,
         0,
         2,
         false},
        {"the second request: stopped between two blocks",
         [](const Listener& l) {
             return l.started == 2 && l.BlocksOfThisCard() >= 10 ? StopRequest::Now : StopRequest::None;
         },
         false,
         {"card 2 02", "heard now writing", "done 2 02 stopped 10"},
         1,
         1,
         2,
         true},
        {"a request while the run waits for a card",
         [](const Listener& l) {
             return l.events.back() == "wait 2 take off" ? StopRequest::AfterCard : StopRequest::None;
         },
         false,
         {"done 1 01 written", "wait 2 take off", "heard after-card waiting"},
         1,
         0,
         2,
         false},
        {"a request during the read-back is heard there; the card is finished",
         [](const Listener& l) {
             return l.started == 1 && !l.op.progress.empty() && l.op.progress.back().kind == ProgressKind::Dump &&
                            l.op.progress.back().done >= 3
                        ? StopRequest::AfterCard
                        : StopRequest::None;
         },
         true,
         {"card 1 01", "heard after-card reading back", "done 1 01 written"},
         1,
         0,
         2,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StackRig rig;
        rig.listener.stop = [&rig, &c] { return c.stop(rig.listener); };
        std::string log;
        CardLog cardLog;
        std::string error;
        ASSERT_TRUE(cardLog.Open(std::make_unique<test::MemoryLog>(&log), "cards.csv", error));
        StackOptions options = Cards(3, c.verify);
        options.log = &cardLog;

        const StackSummary summary = rig.Run(options);

        const std::vector<std::string>& events = rig.listener.events;
        ASSERT_GE(events.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(events.end() - static_cast<long>(c.tail.size()), events.end()), c.tail);
        EXPECT_EQ(summary.end, c.stoppedNow ? RunEnd::StoppedBetweenBlocks : RunEnd::Stopped);
        EXPECT_EQ(summary.written, c.written);
        EXPECT_EQ(summary.failed, c.failed);
        EXPECT_EQ(summary.notReached, c.notReached);
        EXPECT_TRUE(rig.op.messages.empty());  // a stop is no card fault
        const std::vector<std::string> lines = LogLines(log);
        if (c.stoppedNow) {
            EXPECT_EQ(lines.back().substr(0, lines.back().rfind(',')), ",0000,0000000000000002,,stopped,10,off");
        }
    }
}

TEST(CardRun, ALogThatCannotBeWrittenStopsTheRunBeforeTheNextCard) {
    StackRig rig;
    std::string log;
    auto sink = std::make_unique<test::MemoryLog>(&log);
    test::MemoryLog& disk = *sink;
    CardLog cardLog;
    std::string error;
    ASSERT_TRUE(cardLog.Open(std::move(sink), "cards.csv", error));
    StackOptions options = Cards(3);
    options.log = &cardLog;
    // The first card's line fits, the second's only in part.
    rig.listener.stop = [&] {
        if (rig.listener.started == 2 && disk.room > 100) disk.room = 40;
        return StopRequest::None;
    };

    const StackSummary summary = rig.Run(options);

    EXPECT_EQ(summary.end, RunEnd::LogFailed);
    EXPECT_EQ(summary.logError, "cannot write to cards.csv: No space left on device");
    EXPECT_EQ(summary.written, 2);
    EXPECT_EQ(rig.listener.events.back(), "done 2 02 written");  // no wait for card 3
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 2u);  // the header and card 1: card 2's part line is cut off
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

// A book kept across runs (as the dialog keeps one since its start): a card
// written in an earlier run is not written again, one that failed is retried.
TEST(CardRun, ABookKeptAcrossRunsCarriesItsCardsIntoTheNext) {
    StackRig first(3);
    first.reader.AddFault({sim::FaultKind::RefuseAtBlock, 20});
    first.FaultOn({2});
    CardBook book;
    StackOptions options = Cards(2);
    options.book = &book;
    options.stopOnError = true;
    const StackSummary one = first.Run(options);
    EXPECT_EQ(one.written, 1);
    EXPECT_EQ(one.leftFailed, 1);
    EXPECT_EQ(book.Written(), 1);
    EXPECT_EQ(book.LeftFailed(), 1);

    // The next run's stack: card 1 again (written), card 2 (failed before), card 3.
    StackRig second(3);
    second.reader.TakeOffAfterIdlePolls(3);
    options.stopOnError = false;
    const StackSummary two = second.Run(options);
    EXPECT_EQ(second.listener.events,
              (std::vector<std::string>{"wait 1", "already 01", "card 1 02 again", "done 1 02 written",
                                        "wait 2 take off", "card 2 03", "done 2 03 written"}));
    EXPECT_EQ(two.written, 2);
    EXPECT_EQ(two.retried, 1);
    EXPECT_EQ(two.leftFailed, 0);
    EXPECT_EQ(book.Written(), 3);
    EXPECT_EQ(book.LeftFailed(), 0);
    EXPECT_EQ(book.Retried(), 1);
}

TEST(CardRun, ARefusedFormTouchesNoCard) {
    StackRig rig;
    rig.op.texts[IDC_URL] = "";
    const StackSummary summary = rig.Run(Cards(3));
    EXPECT_EQ(summary.end, RunEnd::Refused);
    EXPECT_TRUE(rig.line.Requests().empty());
    EXPECT_TRUE(rig.listener.events.empty());
    ASSERT_EQ(rig.op.messages.size(), 1u);  // the rule's own message
}

// The card wait as the line sees it, with the fast link: a poll that finds
// no card is not repeated, so two in a row say the reader is empty; a card
// seen again without them is the same card still lying there. Polls start
// at least kCardPollPeriodMs apart.
TEST(CardRun, TheWaitTakesTwoEmptyFastPollsAsTheCardTakenOff) {
    constexpr std::uint8_t kA[8] = {0, 0, 0, 0, 0, 0, 0, 0xA};
    constexpr std::uint8_t kB[8] = {0, 0, 0, 0, 0, 0, 0, 0xB};
    test::OpenLine rig(kDevice);
    rig.link.SetTiming({true, 20});
    ScriptedOperator op;
    op.texts[IDC_URL] = "http://t.example.jp/";
    DiroraState state;
    ResetTagForm(state.form);
    std::uint8_t image[kTagImageSize];
    {
        DiroraState scratch = state;
        ScriptedOperator quiet = op;
        ASSERT_TRUE(BuildFormImage(quiet, scratch, image));
    }
    const auto expectBlocks = [&](const std::uint8_t* id) {
        for (int block = 0; block < kTagBlockCount; ++block) {
            std::uint8_t frame[kBlockWriteFrameSize];
            BuildBlockWriteFrame(image + kTagBlockSize * block, block, id, frame);
            rig.line.Expect(Hex(frame, sizeof frame)).Reply(Ack(""));
        }
    };
    const std::string none = test::Frame(0x31, "");
    rig.line.Expect(kPollHex).Reply(PollReplyHex(kA));
    expectBlocks(kA);
    rig.line.Expect(kPollHex)
        .Reply(none)  // one empty poll...
        .Expect(kPollHex)
        .Reply(PollReplyHex(kA))  // ...is not enough: the same card, still there
        .Expect(kPollHex)
        .Reply(none)
        .Expect(kPollHex)
        .Reply(none)  // taken off
        .Expect(kPollHex)
        .Reply(PollReplyHex(kA))  // laid again: written in this run
        .Expect(kPollHex)
        .Reply(PollReplyHex(kB));  // another card at once
    expectBlocks(kB);
    Listener listener(op);

    const StackSummary summary = WriteStack(op, rig.link, state, rig.clock, Cards(2), listener);

    EXPECT_TRUE(rig.line.TranscriptDone());
    EXPECT_EQ(summary.written, 2);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"wait 1", "card 1 0A", "done 1 0A written", "wait 2 take off",
                                                         "already 0A", "card 2 0B", "done 2 0B written"}));
    // Each poll ends 20 ms (the guard) after its reply; the rest of 50 ms
    // is waited before the next, and no quiet line after a refusal.
    EXPECT_EQ(rig.clock.sleeps, (std::vector<unsigned>(5, kCardPollPeriodMs - 20)));
}

// The reader is unplugged while the run waits for card 2: the run closes the
// port, says so once, looks for the reader round after round and goes on
// with card 2 once the same reader is back; a reader of another customer ID
// ends the run (the operator told), and a stop while it looks ends it with
// its summary.
TEST(CardRun, AReaderUnpluggedBetweenCardsIsLookedForUntilItIsBack) {
    enum class Back { Same, Other, Stopped };
    for (const Back back : {Back::Same, Back::Other, Back::Stopped}) {
        SCOPED_TRACE(static_cast<int>(back));
        test::VirtualClock clock;
        test::FakeLine line{clock};
        line.failTest = false;
        sim::SimReader reader;
        test::PlugIn(line, reader, kDevice);
        ScriptedOperator op;
        op.texts[IDC_URL] = "http://t.example.jp/?IDm=[IM]";
        op.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
        DiroraCore core(op, line, clock, {kDevice});
        core.ResetForm();
        ASSERT_TRUE(core.ConnectReader());
        reader.PlayStack(sim::SimReader::NumberedCards(2));
        reader.onCardLaid = [&](const sim::CardId& id) {
            if (Short(id.data()) != "02") return;
            line.HangUp();
            line.unplugged = true;
        };

        struct Looking : Listener {
            using Listener::Listener;
            bool KeepLookingForReader() override { return true; }
            void ReaderGone(const std::string& customerId) override {
                events.push_back("gone " + customerId);
                gone = true;
            }
            bool gone = false;
        } listener(op);
        int asked = 0;
        listener.stop = [&] {
            if (!listener.gone || ++asked < 5) return StopRequest::None;
            if (back == Back::Stopped) return StopRequest::AfterCard;
            if (back == Back::Other) reader.Config().customerId[0] = 0xAB;
            line.unplugged = false;
            return StopRequest::None;
        };
        const StackSummary summary = core.WriteCards(Cards(2), listener);
        switch (back) {
            case Back::Same:
                EXPECT_EQ(listener.events,
                          (std::vector<std::string>{"wait 1", "card 1 01", "done 1 01 written", "wait 2 take off",
                                                    "gone 1234", "wait 2", "card 2 02", "done 2 02 written"}));
                EXPECT_EQ(summary.written, 2);
                EXPECT_EQ(summary.end, RunEnd::Done);
                EXPECT_FALSE(core.ReaderLost());
                EXPECT_TRUE(op.readerChanges.empty());
                break;
            case Back::Other:
                EXPECT_EQ(op.readerChanges, std::vector<std::string>{"1234>AB34"});
                EXPECT_EQ(summary.written, 1);
                EXPECT_EQ(summary.end, RunEnd::ReaderChanged);
                EXPECT_TRUE(core.ReaderLost());
                EXPECT_FALSE(line.IsOpen());
                break;
            case Back::Stopped:
                EXPECT_EQ(summary.written, 1);
                EXPECT_EQ(summary.end, RunEnd::Stopped);
                EXPECT_EQ(summary.notReached, 1);
                break;
        }
        // Told once, whatever the rounds.
        EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "gone 1234"), 1);
        EXPECT_TRUE(op.messages.empty());  // no prompt: it keeps looking
    }
}

}  // namespace
}  // namespace ictag
