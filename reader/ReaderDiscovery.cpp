/*
 * Tries each COM number from 1 to 31 in turn and leaves the line open at the first port whose
 * device completes the handshake. A round clears the earlier results, then opens, configures and
 * questions one port at a time, closing each that fails. The handshake leaves the customer ID in
 * the shared ReaderState and the device line in a member; the round copies both into its result
 * only on success. Devices that could not be used are remembered during the round, and the retry
 * prompt's text is built from them afterwards.
 */
#include "reader/ReaderDiscovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ControlIds.h"
#include "platform/DecimalText.h"
#include "reader/ReaderCommands.h"

namespace ictag {
namespace {

constexpr unsigned kHandshakeWaitMs = 500;
constexpr unsigned kClosingWaitMs = 100;

// The COM number of "COMn" (1..31), or 0.
int ComNumber(const std::string& name) {
    unsigned n = 0;
    // The prefix test must come first: substr(3) throws on a name shorter than three characters,
    // and such a name already fails the comparison.
    if (name.compare(0, 3, "COM") != 0 ||
        !ParseDecimal(std::string_view(name).substr(3), static_cast<unsigned>(kComPortCount), n, 2))
        return 0;
    return static_cast<int>(n);
}

}  // namespace

ReaderDiscovery::ReaderDiscovery(ReaderLink& link, ReaderState& state, Operator& op, Clock& clock,
                                 std::vector<std::string> ports)
    : link_(link), state_(state), op_(op), clock_(clock), ports_(std::move(ports)) {}

// The list stays empty until the first ScanRound asks the source, so OpenReaderPort finds no
// device before then.
ReaderDiscovery::ReaderDiscovery(ReaderLink& link, ReaderState& state, Operator& op, Clock& clock, PortSource ports)
    : link_(link), state_(state), op_(op), clock_(clock), source_(std::move(ports)) {}

bool ReaderDiscovery::ConnectReader() {
    for (;;) {
        if (ScanRound()) return true;
        // Only Cancel ends the loop; the message is rebuilt each time from the round that has just
        // failed.
        if (op_.MessageBox(NoReaderMessage(), Buttons::RetryCancel) == Answer::Cancel) return false;
    }
}

bool ReaderDiscovery::ScanRound(const std::function<bool()>& stop) {
    SerialLine& line = link_.Line();
    line.Close();
    // Cleared before the first port, so a stopped or failed round leaves a COM number of 0 and not
    // the previous reader.
    found_ = FoundReader{};
    skipped_.clear();
    otherReaders_.clear();
    if (source_) ports_ = source_();
    for (int n = 1; n <= kComPortCount; ++n) {
        if (stop && stop()) return false;
        op_.ReportProgress(ProgressKind::Scan, n, kComPortCount);
        const std::string name = "COM" + std::to_string(n);
        if (OpenReaderPort(name) == 0) continue;
        // The link's count of damaged replies runs on across ports, so the value before the
        // handshake is kept to tell whether this port added to it.
        const int damagedBefore = link_.DamagedReplies();
        const int result = HandshakeReader();
        if (result == 1) {
            op_.SetControlText(IDC_CUSTOMER_ID, FormatCustomerId(state_.customerId).digits);
            found_.comNumber = n;
            // The index is in range because OpenReaderPort returns 1 only when n is within the
            // list.
            found_.device = ports_[n - 1];
            found_.customerId = state_.customerId;
            std::memcpy(found_.deviceLine, deviceLine_, sizeof deviceLine_);
            if (n < kComPortCount) op_.ReportProgress(ProgressKind::Scan, kComPortCount, kComPortCount);
            return true;
        }
        // Another program that reads the port took bytes of the replies: named.
        if (std::string text = OtherReadersText(link_, damagedBefore);
            !text.empty() && std::find(otherReaders_.begin(), otherReaders_.end(), text) == otherReaders_.end()) {
            // A port tried twice can give the same text twice; only the first is kept.
            otherReaders_.push_back(std::move(text));
        }
        line.Close();
        // Cancels the loop's increment: at n = 5 it drops to 4 and comes back as 5. This cannot go
        // on forever, because HandshakeReader never returns 2 twice in a row.
        if (result == 2) --n;  // the same port once more, opened afresh
    }
    return false;
}

std::string ReaderDiscovery::NoReaderMessage() const {
    std::string text = kNoReaderMessage;
    for (const Skipped& s : skipped_) {
        text += "\n（" + s.device;
        switch (s.error) {
            case OpenError::Permission:
                if (s.detail.group == "dialout" || s.detail.group.empty()) {
                    text += " を開く権限がありません。ユーザーを dialout グループに追加してください）";
                } else {
                    text += " を開く権限がありません。所有者は " + s.detail.owner + "、グループは " + s.detail.group +
                            " です）";
                }
                break;
            case OpenError::Busy:
                text += " は別のプログラムが使用中です";
                if (s.detail.holderPid > 0) text += "（PID " + std::to_string(s.detail.holderPid) + "）";
                text += "）";
                break;
            case OpenError::Console:
                text += " はコンソールなので使用しません）";
                break;
            case OpenError::PtyMultiplexer:
                text +=
                    " は疑似端末を作るための装置で、シリアルポートではありません。疑似端末はその /dev/pts/N "
                    "を指定してください）";
                break;
            case OpenError::OwnTerminal:
                text += " はこのプログラムを動かしている端末なので使用しません）";
                break;
            case OpenError::NoDevice:
                text += " はありません）";
                break;
            case OpenError::NotTerminal:
                text += " は端末ではないのでシリアルポートではありません）";
                break;
            case OpenError::Loop:
                text += " はシンボリックリンクがループしています）";
                break;
            case OpenError::LockFile:
                text += " のロックファイル " + s.detail.lockFile + " は通常のファイルではありません）";
                break;
            case OpenError::StaleLock:
                text += " のロックファイル " + s.detail.lockFile + " は終了したプロセス（PID " +
                        std::to_string(s.detail.holderPid) + "）のものですが、所有者が " + s.detail.lockOwner +
                        " なので削除できません。削除してください）";
                break;
            case OpenError::Exclusive:
                // When some holders may be hidden from this user, the text only supposes that a
                // killed program left the mode behind.
                text += s.detail.holdersUnseen
                            ? " は排他モードのままですが、このユーザーから見えるプロセスには使用中のものはありません。"
                              "強制終了されたプログラムが残したものと思われます）"
                            : " は排他モードのままですが、使用中のプロセスはありません。"
                              "強制終了されたプログラムが残したものです）";
                break;
            default:  // Other
                text += " を開けません: " + (s.detail.reason.empty() ? std::string("原因不明") : s.detail.reason) +
                        "）";
                break;
        }
    }
    for (const std::string& other : otherReaders_) text += "\n（" + other + "）";
    if (static_cast<int>(ports_.size()) > kComPortCount) {
        // With 33 devices listed, this reports 2 as ignored.
        text += "\n（COM" + std::to_string(kComPortCount) + " より後に並んだ " +
                std::to_string(ports_.size() - kComPortCount) + " 個のデバイスは無視されます）";
    }
    return text;
}

int ReaderDiscovery::OpenReaderPort(std::string name) {
    SerialLine& line = link_.Line();
    const int n = ComNumber(name);
    if (n == 0 || n > static_cast<int>(ports_.size()) || ports_[n - 1].empty()) return 0;
    const std::string& device = ports_[n - 1];
    if (line.Open(device) != LineResult::Done) {
        const OpenError error = line.LastOpenError();
        // A failure without a stated reason adds no line to the prompt.
        if (error == OpenError::None) return 0;
        // A path that is no port is said only when the user named it.
        const bool noPort = error == OpenError::NoDevice || error == OpenError::NotTerminal ||
                            error == OpenError::Loop || error == OpenError::Other;
        if (noPort && !portsNamed_) return 0;
        OpenDetail detail = line.LastOpenDetail();
        // The path stands in for a missing identity, so the duplicate check below still has
        // something to compare.
        if (detail.identity.empty()) detail.identity = device;
        const bool known = std::any_of(skipped_.begin(), skipped_.end(),
                                       [&](const Skipped& s) { return s.detail.identity == detail.identity; });
        // For two paths to one device, the first path and its error are the ones shown.
        if (!known) skipped_.push_back({device, error, std::move(detail)});
        return 0;
    }
    link_.LineReopened();
    if (line.SetCommParams(19200, 8, 0, 0, 0) != LineResult::Done ||
        line.SetTimeouts(kReadTimeoutMs, kReadTimeoutMs, 0, 0, 0) != LineResult::Done) {
        // A port that refuses its settings is closed and passed over without an entry in skipped_,
        // so the prompt does not mention it.
        line.Close();
        return 0;
    }
    return 1;
}

// Only a failed first request earns a second try, remembered in state_.handshakeRetry across the
// reopening of the port. A wrong reply head or a failure in a later request gives the port up at
// once.
int ReaderDiscovery::HandshakeReader() {
    std::uint8_t* reply = state_.replyBuffer;

    // Runs on every attempt, so a port that never answers costs this wait twice, besides the read
    // time-outs.
    clock_.SleepMs(kHandshakeWaitMs);
    if (link_.ExchangeFrame(DeviceInfoRequest, reply) == -1) {
        if (state_.handshakeRetry != 0) {
            state_.handshakeRetry = 0;
            return 0;
        }
        state_.handshakeRetry = 1;
        return 2;
    }
    state_.handshakeRetry = 0;
    // The five bytes include the length byte, 08, so a match also shows that positions 4 to 11,
    // read below, are data.
    if (std::memcmp(reply, DeviceInfoReplyHead, kDeviceInfoReplyHeadCompared) != 0) return 0;

    state_.customerId.bytes[0] = reply[10];
    state_.customerId.bytes[1] = reply[11];
    std::snprintf(deviceLine_, sizeof deviceLine_, "OSTLVer=%02X%02X, OSTLDate=%02X%02X%02X, OSTLCID=%02X%02X",
                  reply[5], reply[6], reply[7], reply[8], reply[9], reply[10], reply[11]);
    op_.SetControlText(IDC_DUMP_TEXT, deviceLine_);

    std::uint8_t* request = state_.customerIdRequest;
    request[6] = state_.customerId.bytes[0];
    request[7] = state_.customerId.bytes[1];
    // Sums positions 0 to 8, STX through ETX. For customer ID 0A 1B the sum is 16E hexadecimal, so
    // 6E is stored. With a stale checksum ExchangeFrame would return -1 without sending anything.
    request[9] = FrameChecksum(request, 9);
    if (link_.ExchangeFrame(request, reply) == -1) return 0;
    if (link_.ExchangeFrame(ReaderF2Request, reply) == -1) return 0;
    clock_.SleepMs(kClosingWaitMs);
    if (link_.ExchangeFrame(Reader7FRequest, reply) == -1) return 0;
    // An acknowledgement carrying data passes ExchangeFrame but fails here, since all seven bytes
    // must match, including the zero length.
    return std::memcmp(reply, EmptyAckFrame, FrameLength(EmptyAckFrame)) == 0 ? 1 : 0;
}

}  // namespace ictag
