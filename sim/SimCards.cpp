#include "sim/SimCards.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HexText.h"

namespace ictag::sim {
namespace {

// "ID1,ID2,..." into card IDs; false for an empty list or a bad ID.
bool ParseCardList(const std::string& text, std::vector<CardId>& cards) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        CardId id{};
        if (!ParseHexDigits(std::string_view(text).substr(start, comma - start), id.data(), id.size())) return false;
        cards.push_back(id);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

std::string CardPath(const std::string& dir, const CardId& id) {
    return (dir.empty() ? std::string(".") : dir) + "/" + HexDigits(id.data(), id.size()) + ".bin";
}

// Refuses at start a card file that could not be loaded or saved, with the
// reason: a directory, a FIFO or another non-file, a file that may not be
// written, one of the wrong size, one in a directory that is missing or
// may not be written. A symbolic link stands for its target, which `path`
// then names, so that saving keeps the link.
bool CheckCardFile(std::string& path) {
    auto refuse = [&path](const std::string& why) {
        std::fprintf(stderr, "ictag-reader-sim: --card %s: %s\n", path.c_str(), why.c_str());
        return false;
    };
    struct stat st = {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        if (realpath(path.c_str(), target) == nullptr) return refuse("a symbolic link to nothing");
        path = target;
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return refuse("a directory, not a card file");
        if (!S_ISREG(st.st_mode)) return refuse("not a regular file (a FIFO, a device or a socket)");
        if (st.st_size != kTagImageSize) {
            return refuse("holds " + std::to_string(st.st_size) + " bytes, a card holds " +
                          std::to_string(kTagImageSize));
        }
        // Read-only by its mode is a card not to be changed, for root too.
        if ((st.st_mode & 0222) == 0 || access(path.c_str(), R_OK | W_OK) != 0) {
            return refuse("is read-only: the card could not be saved");
        }
    } else if (errno != ENOENT) {
        return refuse(std::strerror(errno));
    }
    const std::string::size_type slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return refuse("its directory " + dir + " does not exist");
    // Saving writes a temporary file beside it and renames it into place.
    if (access(dir.c_str(), W_OK) != 0) return refuse("its directory " + dir + " may not be written");
    return true;
}

bool LoadCard(const std::string& path, std::uint8_t* memory) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) return true;  // a blank card, saved on the first write
        std::fprintf(stderr, "ictag-reader-sim: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::uint8_t buffer[kTagImageSize + 1];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    if (n != static_cast<std::size_t>(kTagImageSize)) {
        std::fprintf(stderr, "ictag-reader-sim: %s changed while it was read\n", path.c_str());
        return false;
    }
    std::memcpy(memory, buffer, kTagImageSize);
    return true;
}

// Written to a temporary file and renamed, so FILE always holds a whole card.
bool SaveCard(const std::string& path, const std::uint8_t* memory) {
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(memory, 1, kTagImageSize, f) == static_cast<std::size_t>(kTagImageSize);
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int SetUpCards(SimOptions& options, SimReader& reader) {
    std::vector<CardId> stack;
    if (!options.cards.empty() && options.stack > 0) {
        std::fprintf(stderr, "ictag-reader-sim: --cards and --stack do not go together\n");
        return kExitUsage;
    }
    if (!options.cards.empty() || options.stack > 0) {
        if (!options.cardFile.empty()) {
            std::fprintf(stderr, "ictag-reader-sim: --%s and --card do not go together\n",
                         options.stack > 0 ? "stack" : "cards");
            return kExitUsage;
        }
        if (options.stack > 0) {
            stack = SimReader::NumberedCards(options.stack);
        } else if (!ParseCardList(options.cards, stack)) {
            std::fprintf(stderr, "ictag-reader-sim: --cards wants IDs of 16 hex digits, separated by commas\n");
            return kExitUsage;
        }
        // Every card's file is checked before the reader answers anything.
        for (const CardId& id : stack) {
            std::uint8_t scratch[kTagImageSize];
            if (!LoadCard(CardPath(options.cardDir, id), scratch)) return kExitUsage;
        }
        options.cardFile = CardPath(options.cardDir, stack.front());
        reader.onCardLaid = [&options, &reader](const CardId& id) {
            options.cardFile = CardPath(options.cardDir, id);
            std::memset(reader.memory, 0, sizeof reader.memory);
            LoadCard(options.cardFile, reader.memory);
        };
        reader.PlayStack(stack);
    } else if (!options.cardDir.empty()) {
        std::fprintf(stderr, "ictag-reader-sim: --card-dir goes with --cards or --stack\n");
        return kExitUsage;
    }
    if (!options.cardFile.empty()) {
        if (!CheckCardFile(options.cardFile) || (stack.empty() && !LoadCard(options.cardFile, reader.memory)))
            return kExitUsage;
        reader.onWrite = [&options](const std::uint8_t* memory) {
            if (SaveCard(options.cardFile, memory)) return true;
            std::fprintf(stderr, "ictag-reader-sim: cannot save %s: %s\n", options.cardFile.c_str(),
                         std::strerror(errno));
            return false;
        };
    }
    return kGoOn;
}

}  // namespace ictag::sim
