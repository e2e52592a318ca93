// Label-pack presets against loopback mocks of the gazetteer dump server and
// the SPARQL endpoint, with zip archives and answers made here: each preset
// builds, an installed preset sends nothing, unsafe archives and cut
// downloads leave no pack behind.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "mock_server.hpp"
#include "services/archive_member.hpp"
#include "services/commands.hpp"
#include "services/geonames_label_pack.hpp"
#include "storage/answer_size.hpp"
#include "services/wikidata_label_pack.hpp"

using namespace vr;
using namespace vr::test;
namespace fs = std::filesystem;

namespace {

struct ZipMember {
    std::string name;
    std::string content;
    enum Kind { file, symlink, folder } kind = file;
};

std::string zip_of(const std::vector<ZipMember>& members) {
    std::string bytes(1 << 22, '\0');
    std::size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    EXPECT_EQ(archive_write_open_memory(a, bytes.data(), bytes.size(), &used), ARCHIVE_OK);
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_perm(e, 0644);
        if (m.kind == ZipMember::symlink) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, m.content.c_str());
            archive_entry_set_size(e, 0);
        } else if (m.kind == ZipMember::folder) {
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_size(e, 0);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, la_int64_t(m.content.size()));
        }
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        if (m.kind == ZipMember::file) archive_write_data(a, m.content.data(), m.content.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    bytes.resize(used);
    return bytes;
}

std::string row(std::initializer_list<std::string> fields) {
    std::string out;
    for (const auto& f : fields) out += (out.empty() ? "" : "\t") + f;
    return out;
}

// A 19-field dump row.
std::string place(const std::string& id, const std::string& name, const std::string& alternates,
                  const std::string& featureClass = "P", const std::string& code = "PPL",
                  const std::string& population = "0", const std::string& elevation = "",
                  const std::string& model = "0") {
    return row({id, name, name, alternates, "39.9", "116.4", featureClass, code, "CN", "", "", "", "", "", population,
                elevation, model, "Asia/Shanghai", "2024-01-01"});
}

const std::string kCityDump = place("1816670", "Beijing", "Bei-jing,Pekin") + "\n" +
                              place("1796236", "Shanghai", "Hu,上海") + "\n" + place("1795565", "Shenzhen", "") + "\n" +
                              place("2988507", "Paris", "Lutece") + "\r\n" + "short\tline\n";

const std::string kAlternateNames =
    row({"1", "1816670", "zh", "Beijing Latin"}) + "\n" + row({"2", "1816670", "zh-Hans", " 北京 ", "1"}) + "\n" +
    row({"3", "1816670", "zh-TW", "Peking"}) + "\n" + row({"4", "1796236", "zh-CN", "上海"}) + "\n" +
    row({"5", "1795565", "zh", "深圳"}) + "\n" + row({"6", "2988507", "en", "巴黎"}) + "\n" + row({"7", "2988507"}) + "\n";

class LabelPacks : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        dumps.get(R"(/export/dump/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            auto name = req.matches[1].str();
            auto it = files.find(name);
            if (it == files.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/zip");
        });
        // A mirror that declares the whole archive, sends half and hangs up.
        dumps.get("/cut/export/dump/cities15000.zip", [this](const httplib::Request&, httplib::Response& res) {
            auto whole = std::make_shared<std::string>(files.at("cities15000.zip"));
            res.set_content_provider(whole->size(), "application/zip", [whole](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset >= whole->size() / 2) return false;
                return sink.write(whole->data() + offset, whole->size() / 2 - offset);
            });
        });
        dumps.get("/moved/export/dump/cities15000.zip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(other.url("/export/dump/cities15000.zip"));
        });
        other.get(R"(/export/dump/(.+))", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "application/zip"); });
        sparql.post("/sparql", [this](const httplib::Request& req, httplib::Response& res) {
            std::string query = req.get_param_value("query");
            for (const auto& [needle, answer] : answers) {
                if (query.find(needle) != std::string::npos) {
                    if (answer.starts_with("status ")) {
                        res.status = std::stoi(answer.substr(7));
                        return;
                    }
                    res.set_content(answer, "application/sparql-results+json");
                    return;
                }
            }
            res.status = 400;
        });
        files["cities15000.zip"] = zip_of({{"cities15000.txt", kCityDump}, {"readme.txt", "about"}});
        files["cities5000.zip"] = zip_of({{"cities5000.txt", kCityDump}});
        files["cities1000.zip"] = zip_of({{"cities1000.txt", kCityDump}});
        files["alternateNames.zip"] = zip_of({{"alternateNames.txt", kAlternateNames}, {"iso-languagecodes.txt", "x"}});
        dumps.start();
        other.start();
        sparql.start();
        auto table = services::default_service_endpoints();
        table.geonamesDumps = dumps.url();
        table.wikidataSparql = sparql.url("/sparql");
        use_endpoints(table);
    }

    fs::path root() const { return scratch / "root"; }
    fs::path geonames(const std::string& preset) const { return root() / "label-packs/GeoNames" / preset; }
    fs::path wikidata() const { return root() / "label-packs/Wikidata/wikidata-china-landmarks"; }
    std::size_t dump_requests(const std::string& file) const {
        std::size_t n = 0;
        for (const auto& seen : dumps.seen()) n += seen.path == "/export/dump/" + file;
        return n;
    }
    // The names in a folder, sorted (the lock file among them).
    static std::vector<std::string> entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& p : files_in(folder)) names.push_back(p.filename().string());
        return names;
    }

    MockServer dumps, other, sparql;
    std::map<std::string, std::string> files;
    std::vector<std::pair<std::string, std::string>> answers; // query text contains -> answer
};

TEST_F(LabelPacks, EachCityPresetBuildsWithChineseNamesAndTheAlternateNamesAreFetchedOnce) {
    for (const std::string size : {"15000", "5000", "1000"}) {
        const std::string preset = "geonames-cities" + size;
        auto result = services::download_label_pack_preset(preset);
        ASSERT_TRUE(result.ok()) << preset << ": " << result.error();
        const fs::path output = geonames(preset) / ("cities" + size + "-zh.txt");
        EXPECT_EQ(result.value().fileName, "cities" + size + "-zh.txt");
        EXPECT_EQ(result.value().path, output.string());
        EXPECT_EQ(result.value().sizeLabel, std::to_string(fs::file_size(output)) + " B");
        EXPECT_EQ(result.value().sourceText, read_file(output));
        EXPECT_EQ(entries(geonames(preset)),
                  (std::vector<std::string>{".lock", "cities" + size + "-zh.txt", "cities" + size + ".txt", "cities" + size + ".zip"}));
    }
    auto lines = services::download_label_pack_preset("geonames-cities15000").value().sourceText;
    // The zh-Hans ideographs replace the earlier Latin zh name; a later zh-TW
    // Latin name does not replace them.
    EXPECT_EQ(lines,
              row({"1816670", "北京", "Beijing", "Bei-jing,Pekin,北京", "39.9", "116.4", "P", "PPL", "CN", "", "", "", "", "", "0", "", "0", "Asia/Shanghai", "2024-01-01"}) + "\n" +
                  row({"1796236", "上海", "Shanghai", "Hu,上海", "39.9", "116.4", "P", "PPL", "CN", "", "", "", "", "", "0", "", "0", "Asia/Shanghai", "2024-01-01"}) + "\n" +
                  row({"1795565", "深圳", "Shenzhen", "深圳", "39.9", "116.4", "P", "PPL", "CN", "", "", "", "", "", "0", "", "0", "Asia/Shanghai", "2024-01-01"}) + "\n" +
                  place("2988507", "Paris", "Lutece") + "\n" + "short\tline\n");
    // Only the named member comes out of the archives.
    EXPECT_EQ(entries(root() / "label-packs/GeoNames/alternateNames"),
              (std::vector<std::string>{".lock", "alternateNames.txt", "alternateNames.zip"}));
    EXPECT_EQ(dump_requests("alternateNames.zip"), 1u);
    EXPECT_EQ(dump_requests("cities15000.zip"), 1u);
}

TEST_F(LabelPacks, AnInstalledPresetSendsNothingAndAMissingPieceIsRebuiltFromWhatIsOnDisk) {
    auto first = services::download_label_pack_preset("geonames-cities5000");
    ASSERT_TRUE(first.ok()) << first.error();
    const std::size_t requests = dumps.count();
    auto second = services::download_label_pack_preset("geonames-cities5000");
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(dumps.count(), requests);
    EXPECT_EQ(second.value().sourceText, first.value().sourceText);

    // Without the output, it is built again from the kept dump: no request.
    fs::remove(geonames("geonames-cities5000") / "cities5000-zh.txt");
    ASSERT_TRUE(services::download_label_pack_preset("geonames-cities5000").ok());
    EXPECT_EQ(dumps.count(), requests);

    // Without the dump, the archive comes again; the output stays as it was.
    const fs::path output = geonames("geonames-cities5000") / "cities5000-zh.txt";
    { std::FILE* f = std::fopen(output.c_str(), "wb"); std::fputs("1\tkept\n", f); std::fclose(f); }
    fs::remove(geonames("geonames-cities5000") / "cities5000.txt");
    auto refetched = services::download_label_pack_preset("geonames-cities5000");
    ASSERT_TRUE(refetched.ok()) << refetched.error();
    EXPECT_EQ(dump_requests("cities5000.zip"), 2u);
    EXPECT_EQ(refetched.value().sourceText, "1\tkept\n");
}

TEST_F(LabelPacks, InstallsRunningAtOnceWaitForEachOtherAndFetchEachFileOnce) {
    const std::vector<std::string> presets = {"geonames-cities15000", "geonames-cities15000", "geonames-cities5000",
                                              "geonames-cities5000"};
    std::vector<std::optional<Outcome<TextAssetFile>>> results(presets.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < presets.size(); ++i)
        threads.emplace_back([&, i] { results[i] = services::download_label_pack_preset(presets[i]); });
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < presets.size(); ++i) ASSERT_TRUE(results[i]->ok()) << presets[i] << ": " << results[i]->error();
    EXPECT_EQ(results[0]->value().sourceText, results[1]->value().sourceText);
    EXPECT_EQ(dump_requests("cities15000.zip"), 1u);
    EXPECT_EQ(dump_requests("cities5000.zip"), 1u);
    EXPECT_EQ(dump_requests("alternateNames.zip"), 1u);
}

TEST_F(LabelPacks, TheLandmarkPackKeepsLandmarkRowsOnlyUpToItsLimit) {
    std::string dump = place("1", "High peak", "", "T", "MT", "0", "900") + "\n" +
                       place("2", "Low peak", "", "T", "MT", "0", "899", "-899") + "\n" +
                       place("3", "Deep", "", "T", "MT", "0", "", "-900") + "\n" +
                       place("4", "Tower", "", "S", "TOWR", "+5", "", "0") + "\n" +
                       place("5", "Ghost tower", "", "S", "TOWR", "-5", "", "0") + "\n" +
                       place("6", "Town statue", "", "P", "MNMT") + "\n" + row({"7", "Short", "", "", "0", "0", "S", "MNMT", "", "", "", "", "", "", "", ""}) + "\n";
    for (int i = 0; i < 90000; ++i) dump += row({"m" + std::to_string(i), "M", "", "", "0", "0", "S", "MNMT", "", "", "", "", "", "", "", "", "0"}) + "\n";
    files["allCountries.zip"] = zip_of({{"allCountries.txt", dump}});
    auto result = services::download_label_pack_preset("geonames-landmarks");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().fileName, "landmarks-zh.txt");
    const std::string& text = result.value().sourceText;
    std::vector<std::string> ids;
    for (std::size_t at = 0; at < text.size();) {
        auto end = text.find('\n', at);
        ids.push_back(text.substr(at, text.find('\t', at) - at));
        at = end + 1;
    }
    ASSERT_EQ(ids.size(), services::kMaxLandmarkRows);
    EXPECT_EQ((std::vector<std::string>(ids.begin(), ids.begin() + 4)), (std::vector<std::string>{"1", "3", "4", "m0"}));
    EXPECT_EQ(ids.back(), "m89996");
}

TEST(LandmarkFilter, CodesAndHeights) {
    struct Case {
        std::string featureClass, code, population, elevation, model;
        bool kept;
    };
    const Case cases[] = {
        {"T", "MT", "", "900", "", true},     {"T", "MT", "", "899", "-899", false}, {"T", "PK", "", "", "-900", true},
        {"T", "MT", "", "x900", "", false},   {"S", "TOWR", "+5", "", "0", true},    {"S", "TOWR", "-5", "", "0", false},
        {"S", "TOWR", "", "-1", "", true},    {"S", "CH", "99999999999999999999", "", "", false},
        {"P", "MNMT", "", "", "", false},     {"A", "ISL", "", "", "", false},       {"H", "LK", "", "", "", true},
        {"S", "HTL", "100", "2000", "", false}, {"T", "MT", "", "-9223372036854775808", "", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> fields = {"1", "n", "n", "", "0", "0", c.featureClass, c.code, "", "", "", "", "", "", c.population, c.elevation, c.model};
        std::vector<std::string_view> views(fields.begin(), fields.end());
        EXPECT_EQ(services::is_landmark_row(views), c.kept) << c.code << " " << c.population << " " << c.elevation << " " << c.model;
    }
    std::vector<std::string_view> sixteen(16, "MNMT");
    EXPECT_FALSE(services::is_landmark_row(sixteen));
}

TEST_F(LabelPacks, UnsafeArchivesAreRefusedWholeAndLeaveNoPack) {
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        std::string error;
    };
    const std::string prefix = "Failed to extract label pack: ";
    const Case cases[] = {
        {"parent", {{"cities15000.txt", kCityDump}, {"../cities15000-zh.txt", "evil"}}, prefix + "the archive holds an unsafe member: ../cities15000-zh.txt"},
        {"nested parent", {{"a/../../x", "evil"}, {"cities15000.txt", kCityDump}}, prefix + "the archive holds an unsafe member: a/../../x"},
        // The reader turns a Windows separator into "/".
        {"backslash parent", {{"..\\x", "evil"}, {"cities15000.txt", kCityDump}}, prefix + "the archive holds an unsafe member: ../x"},
        {"absolute", {{"/tmp/vr-label-pack-evil", "evil"}, {"cities15000.txt", kCityDump}}, prefix + "the archive holds an unsafe member: /tmp/vr-label-pack-evil"},
        {"symlink", {{"cities15000.txt", "/etc/passwd", ZipMember::symlink}}, prefix + "the archive holds an unsafe member: cities15000.txt"},
        {"other symlink", {{"cities15000.txt", kCityDump}, {"link", "/", ZipMember::symlink}}, prefix + "the archive holds an unsafe member: link"},
        {"missing", {{"data/cities15000.txt", kCityDump}, {"data", "", ZipMember::folder}}, prefix + "the archive has no member cities15000.txt"},
        {"twice", {{"cities15000.txt", kCityDump}, {"cities15000.txt", kCityDump}}, prefix + "the archive holds cities15000.txt twice"},
    };
    for (const auto& c : cases) {
        files["cities15000.zip"] = zip_of(c.members);
        auto result = services::download_label_pack_preset("geonames-cities15000");
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
        EXPECT_EQ(entries(geonames("geonames-cities15000")), std::vector<std::string>{".lock"}) << c.what;
        EXPECT_EQ(entries(root() / "label-packs/GeoNames"), (std::vector<std::string>{"geonames-cities15000"})) << c.what;
    }
    EXPECT_FALSE(fs::exists("/tmp/vr-label-pack-evil"));
    files["cities15000.zip"] = "not a zip archive";
    auto garbage = services::download_label_pack_preset("geonames-cities15000");
    EXPECT_TRUE(garbage.error().starts_with(prefix)) << garbage.error();
}

TEST(ArchiveMember, StopsAtTheSizeLimit) {
    TempDir dir;
    const fs::path archive = dir / "a.zip";
    { std::FILE* f = std::fopen(archive.c_str(), "wb"); auto bytes = zip_of({{"big.txt", std::string(5000, 'x')}}); std::fwrite(bytes.data(), 1, bytes.size(), f); std::fclose(f); }
    EXPECT_EQ(services::extract_archive_member(archive, "big.txt", dir / "out", 4999).error(),
              "Failed to extract label pack: big.txt is larger than 4999 bytes");
    ASSERT_TRUE(services::extract_archive_member(archive, "big.txt", dir / "out", 5000).ok());
    EXPECT_EQ(fs::file_size(dir / "out"), 5000u);
}

TEST_F(LabelPacks, ACutDownloadLeavesNoPackAndTheNextInstallStartsAfresh) {
    auto table = services::service_endpoints();
    files["cities15000.zip"] = zip_of({{"cities15000.txt", kCityDump + std::string(200000, '#')}});
    table.geonamesDumps = dumps.url("/cut");
    use_endpoints(table);
    auto cut = services::download_label_pack_preset("geonames-cities15000");
    ASSERT_FALSE(cut.ok());
    EXPECT_TRUE(cut.error().starts_with("Download failed: request or response body error for url (" + dumps.url("/cut/export/dump/cities15000.zip") + ")")) << cut.error();
    EXPECT_EQ(entries(geonames("geonames-cities15000")), std::vector<std::string>{".lock"});

    // A build interrupted before it finished leaves only its hidden stage,
    // which the next build removes and never reads.
    fs::create_directories(geonames("geonames-cities15000") / ".build-interrupted");
    { std::FILE* f = std::fopen((geonames("geonames-cities15000") / ".build-interrupted/cities15000-zh.txt").c_str(), "wb"); std::fclose(f); }
    table.geonamesDumps = dumps.url();
    use_endpoints(table);
    auto whole = services::download_label_pack_preset("geonames-cities15000");
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_TRUE(whole.value().sourceText.starts_with("1816670\t北京\t")) << whole.value().sourceText.substr(0, 40);
    EXPECT_FALSE(fs::exists(geonames("geonames-cities15000") / ".build-interrupted"));
}

TEST_F(LabelPacks, TheAlternateNamesArchiveFailingLeavesNoOutputAndADamagedKeptArchiveIsFetchedAgain) {
    files.erase("alternateNames.zip");
    auto missing = services::download_label_pack_preset("geonames-cities1000");
    EXPECT_EQ(missing.error(), "Download failed: HTTP status client error (404 Not Found) for url (" +
                                   dumps.url("/export/dump/alternateNames.zip") + ")");
    // The dump is kept; no output is there to be taken as finished.
    EXPECT_EQ(entries(geonames("geonames-cities1000")), (std::vector<std::string>{".lock", "cities1000.txt", "cities1000.zip"}));

    const fs::path folder = root() / "label-packs/GeoNames/alternateNames";
    { std::FILE* f = std::fopen((folder / "alternateNames.zip").c_str(), "wb"); std::fputs("damaged", f); std::fclose(f); }
    auto damaged = services::download_label_pack_preset("geonames-cities1000");
    EXPECT_TRUE(damaged.error().starts_with("Failed to extract label pack: ")) << damaged.error();
    EXPECT_EQ(entries(folder), std::vector<std::string>{".lock"});

    files["alternateNames.zip"] = zip_of({{"alternateNames.txt", kAlternateNames}});
    auto fixed = services::download_label_pack_preset("geonames-cities1000");
    ASSERT_TRUE(fixed.ok()) << fixed.error();
    EXPECT_EQ(dump_requests("cities1000.zip"), 1u);
}

TEST_F(LabelPacks, ARedirectToAnotherLocalAddressIsRefused) {
    auto table = services::service_endpoints();
    table.geonamesDumps = dumps.url("/moved");
    use_endpoints(table);
    auto result = services::download_label_pack_preset("geonames-cities15000");
    EXPECT_EQ(result.error(), "Download failed: error following redirect for url (" +
                                  other.url("/export/dump/cities15000.zip") + "): the address points to a local network");
    EXPECT_EQ(other.count(), 0u);
}

TEST_F(LabelPacks, UnknownPresetIdsAreRefusedBeforeAnything) {
    for (const std::string id : {"GeoNames-cities15000", "geonames-cities15000 ", "", "../x"}) {
        EXPECT_EQ(services::download_label_pack_preset(id).error(), "Unsupported label pack preset: " + id);
    }
    EXPECT_EQ(dumps.count(), 0u);
    EXPECT_FALSE(fs::exists(root() / "label-packs"));
}

// ---- Wikidata ----

std::string answer(std::initializer_list<std::string> bindings) {
    std::string out = R"({"head":{"vars":["item"]},"results":{"bindings":[)";
    bool first = true;
    for (const auto& b : bindings) {
        out += (first ? "" : ",") + b;
        first = false;
    }
    return out + "]}}";
}

std::string binding(const std::string& item, const std::string& label, const std::string& coord) {
    Json b = Json::object();
    if (!item.empty()) b["item"] = {{"type", "uri"}, {"value", item}};
    b["itemLabel"] = {{"type", "literal"}, {"value", label}};
    b["coord"] = {{"type", "literal"}, {"value", coord}};
    return b.dump();
}

TEST_F(LabelPacks, TheWikidataPackBuildsFromItsFiveQueriesAndKeepsTheAnswers) {
    const std::string gate = binding("http://www.wikidata.org/entity/Q1", "天安门", "Point(116.39 39.9)");
    answers = {
        {"wd:Q570116", answer({gate, binding("http://www.wikidata.org/entity/Q2", "Q2", "Point(116 40)")})},
        {"wd:Q4989906", answer({binding("http://www.wikidata.org/entity/Q3", "  长城\n 八达岭  ", "Point(136 3)")})},
        {"wd:Q8502", answer({})},
        {"wd:Q23442", "status 500"},
        {"wdt:P1435", answer({gate, binding("", "无名塔", "Point(120.000001 30)"), binding("", "无名塔", "Point(120.000002 30)"),
                              binding("http://www.wikidata.org/entity/Q9", "远方", "Point(120 54.6)")})},
    };
    auto result = services::download_label_pack_preset("wikidata-china-landmarks");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().fileName, "wikidata-china-landmarks.txt");
    EXPECT_EQ(result.value().sourceText,
              "# Source: Wikidata\n# License: CC0\n# Query: China landmarks with coordinates and Chinese labels\n" +
                  row({"wikidata-Q1", "天安门", "天安门", "天安门", "39.9000000", "116.3900000", "S", "MNMT", "CN", "", "", "", "", "", "0", "0", "0", "Asia/Shanghai", ""}) + "\n" +
                  row({"wikidata-Q3", "长城 八达岭", "长城 八达岭", "长城 八达岭", "3.0000000", "136.0000000", "S", "MNMT", "CN", "", "", "", "", "", "0", "0", "0", "Asia/Shanghai", ""}) + "\n" +
                  row({"wikidata-2", "无名塔", "无名塔", "无名塔", "30.0000000", "120.0000010", "S", "MNMT", "CN", "", "", "", "", "", "0", "0", "0", "Asia/Shanghai", ""}) + "\n");
    ASSERT_EQ(sparql.count(), 5u);
    const auto first = sparql.seen()[0];
    EXPECT_EQ(first.header("User-Agent"), "Vistaroam/0.1 desktop label pack downloader");
    EXPECT_EQ(first.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(first.body, services::form_body({{"query", services::wikidata_typed_query("wd:Q570116 wd:Q839954 wd:Q33506 wd:Q207694")},
                                                {"format", "json"}}));
    // The failed query's answer is not kept; the others are.
    EXPECT_EQ(entries(wikidata()),
              (std::vector<std::string>{".lock", "wikidata-china-landmarks-0.json", "wikidata-china-landmarks-1.json",
                                        "wikidata-china-landmarks-2.json", "wikidata-china-landmarks-heritage.json",
                                        "wikidata-china-landmarks.txt"}));

    EXPECT_TRUE(services::download_label_pack_preset("wikidata-china-landmarks").ok());
    EXPECT_EQ(sparql.count(), 5u);
    // Rebuilt from the kept answers: only the missing one is asked again.
    fs::remove(wikidata() / "wikidata-china-landmarks.txt");
    answers[3].second = answer({});
    ASSERT_TRUE(services::download_label_pack_preset("wikidata-china-landmarks").ok());
    EXPECT_EQ(sparql.count(), 6u);
    EXPECT_NE(sparql.seen().back().body.find("Q23442"), std::string::npos);
}

TEST_F(LabelPacks, AWikidataBuildWithoutRowsLeavesNoPack) {
    { fs::create_directories(wikidata()); std::FILE* f = std::fopen((wikidata() / "wikidata-china-landmarks.json").c_str(), "wb"); std::fclose(f); }
    answers = {{"SELECT", "status 503"}};
    auto failed = services::download_label_pack_preset("wikidata-china-landmarks");
    const std::string one = "Wikidata download failed: HTTP status server error (503 Service Unavailable) for url (" + sparql.url("/sparql") + ")";
    EXPECT_EQ(failed.error(), one + " / " + one + " / " + one + " / " + one + " / " + one);
    EXPECT_EQ(entries(wikidata()), std::vector<std::string>{".lock"}); // the legacy answer is gone too

    answers = {{"SELECT", answer({binding("http://www.wikidata.org/entity/Q7", "Q7", "Point(116 40)")})}};
    EXPECT_EQ(services::download_label_pack_preset("wikidata-china-landmarks").error(),
              "Wikidata returned no usable China landmark labels");
    EXPECT_FALSE(fs::exists(wikidata() / "wikidata-china-landmarks.txt"));

    for (const auto& p : files_in(wikidata()))
        if (p.extension() == ".json") fs::remove(p);
    answers = {{"SELECT", "{\"results\":{}}"}};
    EXPECT_TRUE(services::download_label_pack_preset("wikidata-china-landmarks").error().starts_with(
        "Wikidata response did not include result bindings / "));
    answers = {{"SELECT", "{not json"}};
    EXPECT_TRUE(services::download_label_pack_preset("wikidata-china-landmarks").error().starts_with(
        "Failed to parse Wikidata response: "));
    // A kept answer that does not parse is removed, so it is asked again.
    { std::FILE* f = std::fopen((wikidata() / "wikidata-china-landmarks-0.json").c_str(), "wb"); std::fputs("[", f); std::fclose(f); }
    const auto before = sparql.count();
    services::download_label_pack_preset("wikidata-china-landmarks");
    EXPECT_EQ(sparql.count(), before + 4);
    EXPECT_FALSE(fs::exists(wikidata() / "wikidata-china-landmarks-0.json"));
}

TEST(WikidataRows, BindingsThatAreSkipped) {
    services::WikidataRows rows;
    Json bindings = Json::parse(answer({
        binding("x/Q1", "Q12345", "Point(116 40)"),      // a bare item id
        binding("x/Q2", "点", "Point(116.39)"),          // one coordinate
        binding("x/Q3", "点", "Point()"),
        binding("x/Q4", "点", "Point(116 54.6)"),        // north of the box
        binding("x/Q5", "点", "Point(72.99 40)"),
        binding("x/Q6", "", "Point(116 40)"),
        binding("x/Q7", "点", "POINT(116 40)"),
        binding("x/Q8", "点", "Point(nan 40)"),
        binding("x/Q9", "点", "Point(+116.5 40 7)"),    // accepted; the third piece is ignored
        binding("x/Q9", "again", "Point(116 40)"),      // the same item
    }))["results"]["bindings"];
    services::append_wikidata_rows(bindings, rows);
    EXPECT_EQ(rows.count, 1u);
    EXPECT_TRUE(rows.out.starts_with("wikidata-Q9\t点\t点\t点\t40.0000000\t116.5000000\t")) << rows.out;
}

TEST(WikidataRows, TheRowLimitIsSharedAndNeverPassed) {
    services::WikidataRows rows;
    rows.count = services::kMaxWikidataRows - 1;
    Json bindings = Json::parse(answer({binding("x/Q1", "一", "Point(116 40)"), binding("x/Q2", "二", "Point(116 40)")}))["results"]["bindings"];
    services::append_wikidata_rows(bindings, rows);
    EXPECT_EQ(rows.count, services::kMaxWikidataRows);
    services::append_wikidata_rows(Json::parse(answer({binding("x/Q3", "三", "Point(116 40)")}))["results"]["bindings"], rows);
    EXPECT_EQ(rows.count, services::kMaxWikidataRows);
    EXPECT_EQ(rows.out.find("Q3"), std::string::npos);
}

} // namespace

namespace {

// A chosen pack's whole text goes to the page: a file of NUL bytes, valid
// UTF-8 but six times its size as an answer, is refused (sparse: no disk used).
TEST(LabelPackFile, ATextThatWouldAnswerPastTheBudgetIsRefused) {
    const auto file = std::filesystem::temp_directory_path() / "vr-label-pack-nuls.txt";
    { std::ofstream(file.string()); }
    std::filesystem::resize_file(file, std::uint64_t(90) << 20);
    auto read = vr::services::read_label_pack_file(file.string());
    std::filesystem::remove(file);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), vr::storage::answer_too_large_text(file.string()));
}

} // namespace
