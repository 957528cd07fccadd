// Loaded into ictag (LD_PRELOAD) by parser_options.sh: each getopt_long()
// call of the process appends the long options of its table, one "--NAME"
// a line, to the file that ICTAG_TEST_OPTION_TABLE names, and then parses
// as glibc does. So the test reads what the parser really accepts, the
// tables that the commands build at run time included.
#include <dlfcn.h>
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

extern "C" int getopt_long(int argc, char* const argv[], const char* shortOptions, const option* longOptions,
                           int* index) {
    static bool written = false;
    const char* path = std::getenv("ICTAG_TEST_OPTION_TABLE");
    if (!written && path != nullptr && longOptions != nullptr) {
        written = true;  // one table per parse: the first call has it
        if (std::FILE* out = std::fopen(path, "a")) {
            for (const option* o = longOptions; o->name != nullptr; ++o) std::fprintf(out, "--%s\n", o->name);
            std::fclose(out);
        }
    }
    using GetoptLong = int (*)(int, char* const[], const char*, const option*, int*);
    static const auto real = reinterpret_cast<GetoptLong>(dlsym(RTLD_NEXT, "getopt_long"));
    return real(argc, argv, shortOptions, longOptions, index);
}
