// Opening writes each vector asset's text into the answer straight from its
// file, a piece at a time, so that the text is never held beside its copy:
// pieces end on whole characters, escapes are the library's, a file that is
// not UTF-8 is refused wherever its fault lies, and so is one that is not
// the file its text was counted from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <vector>

#include "address_space.hpp"
#include "scratch.hpp"
#include "storage/commands.hpp"
#include "storage/json_writer.hpp"
#include "storage/project_open.hpp"

using namespace vr;
using namespace vr::storage;

namespace {

// Characters of one to four bytes and every kind of escape, in 13 bytes: a
// length prime to any piece size, so that pieces end inside characters.
const std::string kMixed = "a\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9\n\"\x01";

std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
}

// Rewrites the file in place with `bytes`, its time of writing kept, as a
// file system whose clock is coarser than the rewrite would show it.
void rewrite_keeping_its_time(const std::filesystem::path& file, const std::string& bytes) {
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    test::write_file(file, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// What a child that opened `project` with `change` made of the asset's file
// between its two reads got: the refusal's text, "opened", or what went wrong.
// The child's address space is capped a few MB above its use once the file
// is changed, so that an answer written past the text's count fails it.
std::string opened_with_change(const std::filesystem::path& project, void (*change)(const std::filesystem::path&)) {
    static void (*changing)(const std::filesystem::path&);
    changing = change;
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        set_text_reread_hook([](const std::filesystem::path& file) {
            changing(file);
            if (!test::cap_address_space_above_use(std::uint64_t(16) << 20)) ::_exit(3);
        });
        std::string said;
        try {
            auto opened = open_project_file(project.string());
            said = opened.ok() ? "opened" : opened.error();
        } catch (const std::bad_alloc&) {
            said = "out of memory: the answer was written past the text's count";
        }
        (void)!::write(out[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 3) return "the address space could not be capped";
    return said;
}

} // namespace

TEST(AnswerWriter, WritesAStringsCharactersAsTheLibraryWritesTheString) {
    std::string controls;
    for (char c = 0; c < 0x20; ++c) controls += c;
    for (const std::string& text : {controls, std::string("quote \" backslash \\\\ slash / del \x7F"), kMixed,
                                    repeated(kMixed, 10000)}) {
        std::string whole;
        AnswerWriter out(whole, 1 << 20);
        out.character('"');
        out.characters(text);
        out.character('"');
        EXPECT_EQ(whole, Json(text).dump()) << text;

        // Written in two pieces, each of whole characters, it reads the same.
        std::string pieces;
        AnswerWriter again(pieces, 1 << 20);
        const std::size_t cut = text.size() / 2 / kMixed.size() * kMixed.size();
        again.character('"');
        again.characters(std::string_view(text).substr(0, cut));
        again.characters(std::string_view(text).substr(cut));
        again.character('"');
        EXPECT_EQ(pieces, whole);
    }
}

TEST(JsonStringCharacters, EscapesAroundTheEdgeOfTheGatheredBytesAreTheLibrarys) {
    // Plain runs that end just short of, on and past the 4,096 bytes gathered
    // before they are handed over, each followed by escapes long and short;
    // and runs of escapes alone, behind a few plain bytes, that meet that
    // edge at every alignment.
    std::vector<std::string> texts;
    for (std::size_t plain = 4085; plain <= 4100; ++plain)
        for (const std::string tail : {"\x0b", "\"", "\x0b\x0b\x0b", "\n\x01\\\x1f\""})
            texts.push_back(std::string(plain, 'a') + tail + "z");
    for (std::size_t lead = 0; lead < 6; ++lead)
        for (const std::string unit : {"\x0b", "\x0b\t"}) texts.push_back(std::string(lead, 'a') + repeated(unit, 9000));
    for (const std::string& text : texts) {
        std::string written = "\"";
        put_json_string_characters(text, [&](const char* bytes, std::size_t count) { written.append(bytes, count); });
        written += '"';
        EXPECT_EQ(written, Json(text).dump()) << text.size() << " bytes, ending " << Json(text.substr(text.size() - 8)).dump();
    }
}

TEST(OpenedAssetText, IsWrittenFromItsFileAcrossPiecesOrRefusedWhenNotUtf8) {
    test::ScratchDir scratch;
    const std::string mixed = repeated(kMixed, 2'600'000); // beyond two pieces
    struct Case {
        const char* what;
        std::string text;
        bool utf8;
    };
    const Case cases[] = {
        {"characters cut at every piece's end", mixed, true},
        {"a character cut short at the end", mixed + "\xE2\x82", false},
        {"a lone continuation byte far in", repeated("x", 2'000'000) + "\x80" + mixed, false},
        {"a byte that begins no character", repeated("x", 1 << 20) + "\xFF" + mixed, false},
    };
    for (const Case& c : cases) {
        std::ofstream(scratch / "layer.geojson", std::ios::binary) << c.text;
        std::ofstream(scratch / "p.skyloom")
            << R"({"name":"p","assets":[{"kind":"geojson","sourcePath":"layer.geojson"}],"zoom":1e3})";
        auto opened = open_project_file((scratch / "p.skyloom").string());
        if (!c.utf8) {
            ASSERT_FALSE(opened.ok()) << c.what;
            EXPECT_EQ(opened.error(), "stream did not contain valid UTF-8") << c.what;
            continue;
        }
        ASSERT_TRUE(opened.ok()) << c.what << ": " << opened.error();
        const std::string& answer = opened.value().document.text;
        const Json document = Json::parse(answer);
        EXPECT_EQ(document["assets"][0]["sourceText"].get_ref<const std::string&>(), c.text) << c.what;
        EXPECT_EQ(answer, document.dump()) << c.what << ": the answer is not written as the library writes it";
    }
}

// The text is written from the file it was counted from, as it was counted:
// a file changed between the two reads is refused, before the answer grows
// past the count; one changed only in its bytes, its time of writing kept,
// is refused by what it writes.
TEST(OpenedAssetText, AFileChangedBetweenItsCountAndItsWritingIsRefused) {
    test::ScratchDir scratch;
    constexpr std::size_t kLayer = std::size_t(24) << 20;
    struct Case {
        const char* what;
        char byte; // the layer's bytes as counted
        void (*change)(const std::filesystem::path&);
        bool opens;
    };
    const Case cases[] = {
        {"left as it was", 'a', [](const std::filesystem::path&) {}, true},
        {"the same size, every byte escaping six-fold", 'a',
         [](const std::filesystem::path& file) { rewrite_keeping_its_time(file, std::string(kLayer, '\x01')); }, false},
        {"the same size, no byte escaping any more", '\x01',
         [](const std::filesystem::path& file) { rewrite_keeping_its_time(file, std::string(kLayer, 'a')); }, false},
        {"one byte longer", 'a', [](const std::filesystem::path& file) { std::ofstream(file, std::ios::app) << 'a'; }, false},
        {"the same text renamed over it", 'a',
         [](const std::filesystem::path& file) {
             auto copy = file;
             copy += ".copy";
             std::filesystem::copy_file(file, copy);
             std::filesystem::rename(copy, file);
         },
         false},
    };
    const auto layer = scratch / "layer.geojson";
    for (const Case& c : cases) {
        test::write_file(layer, std::string(kLayer, c.byte));
        test::write_file(scratch / "p.skyloom",
                         R"({"name":"p","assets":[{"kind":"geojson","sourcePath":"layer.geojson"}]})");
        EXPECT_EQ(opened_with_change(scratch / "p.skyloom", c.change),
                  c.opens ? "opened" : layer.string() + " changed while it was read")
            << c.what;
    }
}
