/*
 * Reads the CSV logs of written cards back and works out from them what each card holds.
 * ReadJournals takes each file through ReadJournal and ParseJournal, which splits the text with
 * CsvRecords, and then merges the lines by time. CardsOfJournal keeps one entry per card, the line
 * noted last, so lines must reach it in time order. LogJournal keeps such a table up to date
 * during a run, under a mutex, and passes each attempt on to the log when there is one.
 */
#include "rero/Journal.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include "platform/Environment.h"
#include "rero/CardLog.h"
#include "rero/Records.h"
#include "rero/Sha256.h"

namespace ictag {
namespace {

// Journals are written by this program: a few MiB hold years of cards.
constexpr std::size_t kMaxJournalBytes = 256u * 1024 * 1024;

// The records of a CSV text (RFC 4180): fields, quoted or not; a record
// whose quote is never closed is left out, as is the text after it.
std::vector<std::vector<std::string>> CsvRecords(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    // `any` tells a blank line from a record with one empty field: a bare line end yields no
    // record, while a line holding just two quotes yields one record with one empty field.
    bool quoted = false, any = false;
    std::size_t i = 0;
    const auto endRecord = [&] {
        fields.push_back(std::move(field));
        // A moved-from string has no specified content, so it is cleared before the next field is
        // gathered.
        field.clear();
        records.push_back(std::move(fields));
        fields.clear();
        any = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote: "a""b" gives a"b. This is tested
            // before the closing quote, or the first of the pair would end the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                i += 2;
                continue;
            }
            if (c == '"') quoted = false;
            else
                field += c;
            ++i;
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (any || !field.empty()) endRecord();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            field += c;
            any = true;
        }
        ++i;
    }
    // A last record without its line end was cut short: it is no line.
    return records;
}

// Returns 0 for text that is no row number, such as "", "12a" or "-3"; callers take 0 as no row.
// The limit of nine digits keeps the result at or below 999999999, so the int cannot overflow.
int RowNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return 0;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// A path of the system's from UTF-8, and back.
std::filesystem::path PathOf(const std::string& utf8) {
    // Going through u8string makes the bytes count as UTF-8 on every system; a plain string would
    // be read in the system's narrow encoding, which on Windows need not be UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

ListId ListIdOf(const std::string& path, std::string_view text) {
    return ListIdOf(path, Sha256Of(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

ListId ListIdOf(const std::string& path, const Sha256Digest& sha256) {
    ListId list;
    // Both separators are accepted on every system, so lists/May.csv and C:\lists\May.csv both
    // give May.csv.
    const std::size_t slash = path.find_last_of("/\\");
    list.name = slash == std::string::npos ? path : path.substr(slash + 1);
    list.sha256 = Sha256Hex(sha256);
    return list;
}

std::string UserLogFolder() {
    const std::string data = UserDataFolder();
    // An empty result means that there is no user data folder; joining onto it would give a path
    // relative to the working directory.
    if (data.empty()) return "";
    // The program's folder there, which the dialog's settings share.
    return JoinPath(JoinPath(data, "ictag-dirora"), "log");
}

// For example, a list named May:1.csv gives journal-May_1- followed by the first 12 digits of its
// digest and .csv. A name without a dot is kept whole, since substr then runs to the end.
std::string ListJournalName(const ListId& list) {
    // The list's name without its extension, and characters that no file
    // name may hold replaced; the digest tells two lists of one name apart.
    std::string stem = list.name.substr(0, list.name.find_last_of('.'));
    for (char& c : stem)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return "journal-" + stem + "-" + list.sha256.substr(0, 12) + ".csv";
}

std::vector<std::string> LogFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // The error_code forms do not throw on a file system error: a folder that cannot be opened
    // gives an empty list, and a failure midway ends the loop with the files found so far.
    for (std::filesystem::directory_iterator it(PathOf(folder), error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".csv" && it->is_regular_file(error)) files.push_back(Utf8Of(it->path()));
    }
    // The order of a directory iteration is unspecified; sorting makes the result the same from
    // call to call.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<JournalLine> ParseJournal(std::string_view text) {
    const std::string_view bom = kUtf8Bom;
    if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
    const std::vector<std::vector<std::string>> records = CsvRecords(text);
    std::vector<JournalLine> lines;
    if (records.empty()) return lines;
    const std::vector<std::string>& header = records[0];
    // Only the first two column names are fixed. The others are looked up by name, so their order
    // is free, and a column that is absent gives -1 and then an empty field in each line.
    if (header.size() < 2 || header[0] != "time" || header[1] != "run") return lines;
    const auto column = [&](const char* name) {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return static_cast<int>(i);
        return -1;
    };
    const int time = column("time"), run = column("run"), list = column("list"), listSha = column("list_sha256"),
              row = column("row"), key = column("key"), customer = column("customer"), card = column("card"),
              result = column("result"), block = column("block"), verify = column("verify"), sha = column("sha256"),
              reader = column("reader");
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& f = records[r];
        // A line of another length is no line of this log (one cut short
        // and ended by the next writer, say).
        if (f.size() != header.size()) continue;
        const auto at = [&](int i) { return i >= 0 ? f[static_cast<std::size_t>(i)] : std::string(); };
        JournalLine line;
        line.time = at(time);
        line.run = at(run);
        line.listName = at(list);
        line.listSha256 = at(listSha);
        line.row = RowNumber(at(row));
        line.key = at(key);
        line.customer = at(customer);
        line.card = at(card);
        line.result = at(result);
        line.block = at(block);
        line.verify = at(verify);
        line.sha256 = at(sha);
        line.reader = at(reader);
        // Card ID, result and image digest are required, the ID with 16 characters and the digest
        // with 64. A line without them cannot tell what a card holds and is skipped, while an
        // empty key or row is accepted.
        if (line.card.size() != 16 || line.result.empty() || line.sha256.size() != 64) continue;
        lines.push_back(std::move(line));
    }
    return lines;
}

// On failure `lines` is left as it was; on success its earlier content is replaced.
bool ReadJournal(const std::string& path, std::vector<JournalLine>& lines, std::string& error) {
    std::string text;
    ListError failed;
    if (!ReadTextFile(path, kMaxJournalBytes, text, failed)) {
        error = failed.english;
        return false;
    }
    lines = ParseJournal(text);
    for (JournalLine& line : lines) line.file = path;
    return true;
}

// A file that cannot be read does not stop the others: the result is then false, `error` tells of
// the first failure, and `lines` still holds what the remaining files gave.
bool ReadJournals(const std::vector<std::string>& paths, std::vector<JournalLine>& lines, std::string& error) {
    lines.clear();
    bool all = true;
    for (const std::string& path : paths) {
        std::vector<JournalLine> more;
        std::string failed;
        if (!ReadJournal(path, more, failed)) {
            if (all) error = failed;
            all = false;
            continue;
        }
        lines.insert(lines.end(), more.begin(), more.end());
    }
    // The order decides which line of a card counts as its last. Times are compared as text, and
    // the stable sort keeps lines of equal time in the order of `paths` and of their file.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const JournalLine& a, const JournalLine& b) { return a.time < b.time; });
    return all;
}

// Replaces whatever was known of the card. A card written well with row 3 whose next attempt fails
// becomes Partial and no longer counts as holding row 3.
void CardsOfJournal::Note(const JournalLine& line) {
    Card card;
    card.row = line.row;
    card.key = line.key;
    card.time = line.time;
    card.listName = line.listName;
    card.listSha256 = line.listSha256;
    card.imageSha256 = line.sha256;
    // Whole: written, and read back equal where it was read back.
    card.kind = line.result == "written" && line.verify != "failed" ? Card::Kind::Holds : Card::Kind::Partial;
    cards_[line.card] = std::move(card);
}

void CardsOfJournal::NoteAll(const std::vector<JournalLine>& lines) {
    for (const JournalLine& line : lines) Note(line);
}

const CardsOfJournal::Card* CardsOfJournal::Of(const std::string& card) const {
    const auto found = cards_.find(card);
    return found == cards_.end() ? nullptr : &found->second;
}

// Goes by each card's last line: a card written with row 3 and later with row 5 holds only row 5.
// Lists are matched by digest alone, so a renamed list keeps its rows.
std::set<int> CardsOfJournal::RowsHeld(const std::string& listSha256) const {
    std::set<int> rows;
    for (const auto& [id, card] : cards_)
        if (card.kind == Card::Kind::Holds && card.row > 0 && card.listSha256 == listSha256) rows.insert(card.row);
    return rows;
}

// A row can be here and in RowsHeld at once, when one card failed with it and another was then
// written well. If several cards are partial for one row, the one visited last is told.
std::map<int, std::string> CardsOfJournal::PartialRows(const std::string& listSha256) const {
    std::map<int, std::string> rows;
    for (const auto& [id, card] : cards_)
        if (card.kind == Card::Kind::Partial && card.row > 0 && card.listSha256 == listSha256) rows[card.row] = id;
    return rows;
}

// With the T at index 10 and a colon at 13, the five characters from index 11 are hours and
// minutes, such as 13:45. Other text is returned unchanged.
std::string TimeOfDayOf(const std::string& isoTime) {
    if (isoTime.size() >= 16 && isoTime[10] == 'T' && isoTime[13] == ':') return isoTime.substr(11, 5);
    return isoTime;
}

bool LogJournal::Record(const CardLogEntry& entry, std::string& error) {
    // Held through the append as well, so that threads sharing this journal update the table and
    // the log in the same order.
    const std::lock_guard<std::mutex> lock(mutex_);
    // What the card holds now, for the cards laid after it.
    cards_.NoteAll(ParseJournal(std::string(kCardLogHeader) + "\r\n" + CardLogLine(entry) + "\r\n"));
    if (log_ == nullptr) return true;
    // Append is reached only when StillThere succeeds; otherwise the result is false and no line
    // is added.
    return log_->StillThere(error) && log_->Append(entry, error);
}

bool LogJournal::CardOf(const std::string& card, CardsOfJournal::Card& told) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const CardsOfJournal::Card* known = cards_.Of(card);
    if (known == nullptr) return false;
    // Copied while the lock is held, because a later Record may overwrite the entry that `known`
    // points to. When the card is unknown, `told` stays untouched.
    told = *known;
    return true;
}

}  // namespace ictag
