// Runs the built `ictag image` and looks at its exit status, standard output
// and standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/Scratch.h"

namespace {

namespace test = ictag::test;

// Standard input is /dev/null, so confirmations are answered Cancel unless --yes.
test::Run Image(std::vector<std::string> args) {
    // The vector is a copy, so a caller's shared list such as kUrlExample stays as it is.
    args.insert(args.begin(), "image");
    return test::RunProgram(test::kIctag, args);
}

const std::vector<std::string> kUrlExample = {"--customer-id", "1234", "--url", "/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]",
                                              "--popup",       "ABC"};

TEST(ImageCommand, UrlExampleAsHexBinAndDump) {
    test::Run hex = Image(kUrlExample);
    EXPECT_EQ(hex.status, 0) << hex.err;
    EXPECT_EQ(hex.err, "");
    // Sixteen bytes to a line. In the URL [CI] has become 1234, [UI] stays as typed, and [IM][CT]
    // has become 20 spaces: the whole fourth line and the first four bytes of the fifth.
    std::string expected =
        "4F53376312340000011234C000000000\n"
        "2039010233002C002F442F3F43493D31\n"
        "3233342655493D5B55495D2649446D3D\n"
        "20202020202020202020202020202020\n"
        "202020204142430D0A00000000000000\n";
    // Five lines come before these ten blank ones and one after, which makes 16 lines or 256
    // bytes.
    for (int line = 5; line < 15; ++line) expected += std::string(32, '0') + "\n";
    expected += "00000000000000004700123400003C00\n";
    EXPECT_EQ(hex.out, expected);

    std::vector<std::string> args = kUrlExample;
    // The option is joined to its value here and separate in the dump run below, so both spellings
    // are covered.
    args.push_back("--format=bin");
    test::Run bin = Image(args);
    EXPECT_EQ(bin.status, 0);
    // Stops the test if the image is short, since byte 248 is read by index below.
    ASSERT_EQ(bin.out.size(), 256u);
    EXPECT_EQ(bin.out.substr(0, 4), "OS7c");
    EXPECT_EQ(static_cast<unsigned char>(bin.out[248]), 0x47);

    args = kUrlExample;
    args.insert(args.end(), {"--format", "dump"});
    test::Run dump = Image(args);
    EXPECT_EQ(dump.status, 0);
    // A line is 32 hex digits, two spaces, 16 characters and a newline: 51 bytes.
    ASSERT_EQ(dump.out.size(), 16u * 51u);
    EXPECT_EQ(dump.out.substr(0, 102),
              "4F53376312340000011234C000000000  OS7c.4....4.....\n"
              "2039010233002C002F442F3F43493D31   9..3.,./D/?CI=1\n");
}

TEST(ImageCommand, MailExample) {
    test::Run run = Image({"--customer-id=ab01", "--mail", "--url", "U[CI]", "--popup", "Hi", "--to", "to", "--title",
                           "T[IM]", "--body", "B[CI]", "--volume", "1", "--sound-type", "2", "--led", "0",
                           "--init-card"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.size(), 16u * 33u);
    // Two lines of 32 digits and a newline are 66 bytes. The customer ID was given in small
    // letters and stands in the image as AB01.
    EXPECT_EQ(run.out.substr(0, 66),
              "4F533763AB01000081AB01080000011D\n"
              "000D01020700050055414230310F2A01\n");
    // The line starts at image byte 240, so 46 is byte 248 and 90 is byte 254, the settings byte:
    // sound type 2 in the top two bits, volume 1 in the next two, LED 0 below them.
    EXPECT_EQ(run.out.substr(15 * 33), "00000000000000004600AB0100009020\n");
}

TEST(ImageCommand, RefusalsAndUsageErrors) {
    // The first two rows differ only in --yes: without it the confirmation is cancelled and ends
    // in status 1, with it the run succeeds, and the message is printed both times. Status 2
    // stands for bad options and for characters that cannot be written.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // "": a usage error, "ictag image: WHAT" and the pointer to --help
    } cases[] = {
        {{"--url", "a[CT]"},
         1,
         "キーワード[CT]は必ず[IM]の直後に配置する必要があります。このまま書込を続行すると[CT]はそのまま表示されます\n"},
        {{"--url", "a[CT]", "--yes"},
         0,
         "キーワード[CT]は必ず[IM]の直後に配置する必要があります。このまま書込を続行すると[CT]はそのまま表示されます\n"},
        {{}, 1, "空のURL情報やメールToアドレスは設定できません\n"},
        {{"--url", "u", "--mail"}, 1, "空のURL情報やメールToアドレスは設定できません\n"},
        {{"--url", "u", "--popup", std::string(41, 'p')}, 1, "ポップアップの長さは最大40文字（半角）までです\n"},
        // 21 full-width characters are 42 bytes.
        {{"--url", "u", "--popup", "あいうえおかきくけこさしすせそたちつてとな"},
         1,
         "ポップアップの長さは最大40文字（半角）までです\n"},
        {{"--url", "u😀"}, 2, "ＵＲＬ情報に、ICタグに書き込めない文字「😀」が含まれています\n"},
        {{"--url", "u", "--mail", "--to", "t", "--body", "😀"},
         2,
         "本文に、ICタグに書き込めない文字「😀」が含まれています\n"},
        {{"--url", "u", "--volume", "256"}, 2, ""},
        // Only the items of the dialog's lists: none is silently another.
        {{"--url", "u", "--volume", "4"},
         2,
         "ictag image: --volume wants 0, 1, 2 or 3, an item of the dialog's list, not '4'\nTry 'ictag image --help'\n"},
        {{"--url", "u", "--led", "255"},
         2,
         "ictag image: --led wants 0, 1, 2 or 3, an item of the dialog's list, not '255'\nTry 'ictag image --help'\n"},
        {{"--url", "u", "--sound-type", "9"}, 2, ""},
        {{"--url", "u", "--led=-1"}, 2, ""},
        {{"--url", "u", "--customer-id", "12345"}, 2, ""},
        {{"--url", "u", "--format", "xml"}, 2, ""},
        {{"--url", "u", "--nope"}, 2, ""},
        {{"--url"}, 2, ""},
        {{"--url", "u", "stray"}, 2, ""},
    };
    for (const Case& c : cases) {
        test::Run run = Image(c.args);
        std::string what = c.args.empty() ? "(no options)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
        if (c.err.empty()) {
            const std::string tryHelp = "\nTry 'ictag image --help'\n";
            EXPECT_EQ(run.err.rfind("ictag image: ", 0), 0u) << what << ": " << run.err;
            // Must come before the subtractions below, which are unsigned and would wrap round on
            // a shorter message.
            ASSERT_GT(run.err.size(), tryHelp.size()) << what;
            // The pointer text begins with a newline; if that is the first one in the output, the
            // message before it is a single line.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - tryHelp.size()) << "two lines: " << run.err;
            EXPECT_EQ(run.err.substr(run.err.size() - tryHelp.size()), tryHelp) << what;
        } else {
            EXPECT_EQ(run.err, c.err) << what;
        }
        // A run that fails must leave standard output empty, so a redirected file never receives
        // part of an image. The --yes row succeeds and does print one.
        if (c.status != 0) {
            EXPECT_EQ(run.out, "") << what;
        }
    }
}

TEST(ImageCommand, HelpAndNoSelection) {
    test::Run help = Image({"--help"});
    EXPECT_EQ(help.status, 0);
    // Looks for the words alone, so the help can be reworded as long as each option and the exit
    // statuses are still mentioned.
    for (const char* word :
         {"--url", "--popup", "--mail", "--to", "--cc", "--title", "--body", "--volume", "--sound-type", "--led",
          "--init-card", "--yes", "--customer-id", "--format", "exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    // The last items of the three lists: the settings byte 0xFC.
    test::Run run = Image({"--url", "u", "--volume", "3", "--sound-type", "3", "--led", "3", "--format", "bin"});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.out.size(), 256u);
    // Three items of value 3, two bits each, fill bits 2 to 7: 0xFC. Without the cast a signed
    // char would be negative here and never equal it.
    EXPECT_EQ(static_cast<unsigned char>(run.out[254]), 0xFC);
}

}  // namespace

TEST(ImageCommand, BudgetPrintsEveryRuleAndExitsAsTheBuild) {
    test::Run run = Image({"--budget", "--customer-id", "1234", "--url", "/D/?CI=[CI]&IDm=[IM][CT]", "--popup", "ABC"});
    // The URL counts as it will stand on the card: 7 bytes up to [CI], 4 for 1234, 5 for &IDm= and
    // 20 for [IM][CT] make 36. The popup counts 5, its three letters and the CR and LF after them,
    // so the two together use 41.
    EXPECT_EQ(run.status, 0) << run.err;
    // Each rule with the texts it counts as the dialog's budget names them.
    EXPECT_EQ(run.out,
              "URL and mail To not empty (URL): at least 1 byte, used 36, ok\n"
              "popup (ポップアップ): at most 40 bytes, used 5, ok\n"
              "URL and popup (URL＋ポップアップ): at most 184 bytes, used 41, ok\n"
              "mail and popup (メール＋ポップアップ): at most 178 bytes, not checked in URL mode\n"
              "URL, mail and popup (URL＋メール＋ポップアップ): at most 210 bytes, not checked in URL mode\n");
    EXPECT_EQ(run.err, "");

    // Words that look like keywords but stay as typed, after the rules.
    run = Image({"--budget", "--url", "/?a=[ID]&b=[CI]&c=[CI]"});
    // Warnings do not change the status, and they go to standard output with the rules.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nwarning: [ID]はキーワードではありません\nwarning: 2つ目の[CI]は置き換えられません\n"),
              std::string::npos)
        << run.out;

    // Mail mode with the popup one byte too long: the figures, the rule's
    // message and status 1.
    run = Image({"--budget", "--mail", "--url", "u", "--to", "t", "--popup", std::string(41, 'p')});
    EXPECT_EQ(run.status, 1);
    // In mail mode the popup counts without CR and LF, so 41 letters use 41. It is added to the
    // mail's 1 byte for 42 and to the URL as well for 43, while the URL rule counts the URL alone.
    // The later rules are still printed after the one that fails.
    EXPECT_EQ(run.out,
              "URL and mail To not empty (URL): at least 1 byte, used 1, ok\n"
              "popup (ポップアップ): at most 40 bytes, used 41, fails\n"
              "URL and popup (URL): at most 184 bytes, used 1, ok\n"
              "mail and popup (メール＋ポップアップ): at most 178 bytes, used 42, ok\n"
              "URL, mail and popup (URL＋メール＋ポップアップ): at most 210 bytes, used 43, ok\n");
    // The refusal goes to standard error, apart from the figures.
    EXPECT_EQ(run.err, "ポップアップの長さは最大40文字（半角）までです\n");
}
