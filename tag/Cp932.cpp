#include "tag/Cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace ictag {
namespace {

// One conversion descriptor for the length of one conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of [in, in + inLeft) as it can, appending to `out`.
    // Returns 0 when all was converted, else the errno that stopped it; `in`
    // and `inLeft` then describe what is left.
    int Convert(const char*& in, std::size_t& inLeft, std::string& out) {
        char buffer[256];
        while (inLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            char* src = const_cast<char*>(in);
            std::size_t r = iconv(cd_, &src, &inLeft, &dst, &dstLeft);
            int err = r == static_cast<std::size_t>(-1) ? errno : 0;
            in = src;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (err != 0 && err != E2BIG) return err;
        }
        return 0;
    }

private:
    iconv_t cd_;
};

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when
// there is none (stray continuation byte, overlong form, surrogate, beyond
// U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) return 1;
    std::size_t n;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    if (n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        unsigned char t = static_cast<unsigned char>(s[i]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF))) return 0;
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    return n;
}

std::string ByteEscape(unsigned char b) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", b);
    return text;
}

}  // namespace

bool Utf8ToCp932(std::string_view utf8, std::string& out, std::string& offending) {
    out.clear();
    offending.clear();
    Converter converter("CP932", "UTF-8");
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    if (!converter.ok()) {
        // Without the converter only ASCII, which code page 932 shares, can
        // be vouched for.
        while (left > 0 && static_cast<unsigned char>(*in) < 0x80) {
            out += *in++;
            --left;
        }
        if (left == 0) return true;
    } else if (converter.Convert(in, left, out) == 0) {
        return true;
    }
    std::string_view rest(in, left);
    std::size_t n = Utf8SequenceLength(rest);
    offending = n > 0 ? std::string(rest.substr(0, n)) : ByteEscape(static_cast<unsigned char>(rest[0]));
    out.clear();
    return false;
}

bool Cp932ToUtf8(std::string_view cp932, std::string& out) {
    out.clear();
    Converter converter("UTF-8", "CP932");
    const char* in = cp932.data();
    std::size_t left = cp932.size();
    bool valid = true;
    while (left > 0) {
        if (converter.ok() && converter.Convert(in, left, out) == 0) break;
        // Without the converter only ASCII is vouched for.
        if (!converter.ok() && static_cast<unsigned char>(*in) < 0x80) {
            out += *in++;
            --left;
            continue;
        }
        out += ByteEscape(static_cast<unsigned char>(*in++));
        --left;
        valid = false;
    }
    return valid;
}

std::size_t Cp932PrefixLength(std::string_view text, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

}  // namespace ictag
