/*
 * Builds a tab-separated file of Chinese landmark labels from several Wikidata SPARQL queries.
 * build_wikidata_label_file runs each entry of kQueries in order, and fetch_wikidata_labels either
 * reuses that query's kept answer file or posts the query and keeps a usable reply.
 * answer_bindings pulls out the result bindings, and append_wikidata_rows filters them into the
 * one WikidataRows shared by all queries. That shared state makes duplicate removal and the row
 * cap span every query. The output is written only when at least one row was gathered.
 */
#include "services/wikidata_label_pack.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "services/label_pack_download.hpp"
#include "services/label_pack_staging.hpp"
#include "services/reply_text.hpp"
#include "services/service_endpoints.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"

namespace fs = std::filesystem;

namespace vr::services {

namespace {

// Asks the label service for Chinese labels first, then English. Both query builders append it, so
// every query fills ?itemLabel the same way.
constexpr const char* kLabelService =
    "  SERVICE wikibase:label { bd:serviceParam wikibase:language \"zh-cn,zh-hans,zh,en\". }";
// The rows' text is seeded with these three comment lines, so the output always starts with them,
// while rows.count counts only data rows.
constexpr const char* kHeader = "# Source: Wikidata\n"
                                "# License: CC0\n"
                                "# Query: China landmarks with coordinates and Chinese labels\n";
// No query reads or writes this file; each build deletes it from the preset folder.
constexpr const char* kLegacyAnswer = "wikidata-china-landmarks.json";

struct WikidataQuery {
    const char* answerFile;
    const char* typeIds; // none: the heritage query
};

// These run in this order and share one WikidataRows. An item found by an earlier query is skipped
// by later ones, and the row cap fills from the front. Renaming an answer file leaves its kept
// answer unused and forces a new fetch.
constexpr WikidataQuery kQueries[] = {
    {"wikidata-china-landmarks-0.json", "wd:Q570116 wd:Q839954 wd:Q33506 wd:Q207694"},
    {"wikidata-china-landmarks-1.json", "wd:Q4989906 wd:Q16560 wd:Q23413 wd:Q12280"},
    {"wikidata-china-landmarks-2.json", "wd:Q8502 wd:Q46831 wd:Q23397 wd:Q4022"},
    {"wikidata-china-landmarks-3.json", "wd:Q23442 wd:Q35509 wd:Q46169 wd:Q473972"},
    {"wikidata-china-landmarks-heritage.json", nullptr},
};

// Reads binding[name].value, the shape of a SPARQL JSON result cell. Any missing or non-string
// level gives an empty string, which callers treat as absent.
std::string string_value(const Json& binding, const char* name) {
    if (!binding.is_object()) return {};
    auto it = binding.find(name);
    if (it == binding.end() || !it->is_object()) return {};
    auto value = it->find("value");
    if (value == it->end() || !value->is_string()) return {};
    return value->get<std::string>();
}

// Parses the whole text as a double and fails on trailing characters. from_chars rejects a leading
// '+', so one is dropped unless another sign follows: "+12.5" gives 12.5, while "+-3" and "++3"
// fail.
std::optional<double> decimal(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct Point {
    double longitude;
    double latitude;
};

// "Point(<longitude> <latitude>)"; pieces after the second are ignored.
std::optional<Point> wkt_point(std::string_view text) {
    // The 7 covers "Point(" and ")". For example, "Point(116.39 39.9)" gives longitude 116.39 and
    // latitude 39.9, while "Point()" passes this check and then fails for having no pieces.
    if (text.size() < 7 || !text.starts_with("Point(") || !text.ends_with(")")) return std::nullopt;
    auto pieces = storage::split_unicode_space(text.substr(6, text.size() - 7));
    if (pieces.size() < 2) return std::nullopt;
    auto longitude = decimal(pieces[0]);
    auto latitude = decimal(pieces[1]);
    if (!longitude || !latitude) return std::nullopt;
    return Point{*longitude, *latitude};
}

// A coarse rectangle with inclusive edges, not a border test. Points outside it are dropped.
bool inside_china_box(const Point& p) {
    return p.longitude >= 73 && p.longitude <= 136 && p.latitude >= 3 && p.latitude <= 54.5;
}

// Rounds to exactly `decimals` places, e.g. fixed(103.8343, 7) is "103.8343000". Five places go
// into the duplicate key and seven into the output columns.
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Line breaks and tabs become spaces; runs of white space one space.
std::string cleaned_label(std::string_view label) {
    std::string out;
    for (auto piece : storage::split_unicode_space(label)) {
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

// The answer's "results"."bindings", or the fault.
Outcome<Json> answer_bindings(std::string_view text) {
    auto parsed = parse_reply_json(text);
    if (!parsed) return fail("Failed to parse Wikidata response: " + parsed.error());
    const Json& doc = parsed.value();
    if (doc.is_object()) {
        auto results = doc.find("results");
        if (results != doc.end() && results->is_object()) {
            auto bindings = results->find("bindings");
            if (bindings != results->end() && bindings->is_array()) return *bindings;
        }
    }
    return fail("Wikidata response did not include result bindings");
}

// One query: its kept answer, or a new one that is kept when it is usable.
Outcome<Unit> fetch_wikidata_labels(const fs::path& answerFile, const std::string& query, WikidataRows& rows) {
    std::optional<Json> bindings;
    // A kept answer is reused without asking the service. One that no longer yields bindings is
    // deleted, so the next build fetches afresh, and this build reports the fault.
    if (label_pack_file_exists(answerFile)) {
        auto text = storage::read_utf8_file(answerFile);
        if (!text) return fail(text.error());
        auto found = answer_bindings(text.value());
        if (!found) {
            ::unlink(answerFile.c_str());
            return fail(found.error());
        }
        bindings = std::move(found.value());
    } else {
        if (auto parent = storage::parent_folder(answerFile); parent && !parent->empty())
            if (auto made = storage::create_folders(*parent); !made) return fail(made.error());
        // The reply is checked for bindings before it is kept, so only a usable body is written to
        // the answer file, and it is written atomically.
        auto body = post_sparql_query(service_endpoints().wikidataSparql, trimmed(query));
        if (!body) return fail(body.error());
        auto found = answer_bindings(body.value());
        if (!found) return fail(found.error());
        if (auto kept = storage::write_file_atomically(answerFile, body.value()); !kept) return fail(kept.error());
        bindings = std::move(found.value());
    }
    append_wikidata_rows(*bindings, rows);
    return Unit{};
}

} // namespace

// Items with P17 = Q148 and a P625 coordinate whose P31 is one of typeIds, capped at 2500 results.
// An item of several listed types returns once per type; the duplicate check in
// append_wikidata_rows absorbs this.
std::string wikidata_typed_query(const std::string& typeIds) {
    return "SELECT DISTINCT ?item ?itemLabel ?coord ?typeLabel WHERE {\n"
           "  VALUES ?type { " + typeIds + " }\n"
           "  ?item wdt:P17 wd:Q148;\n"
           "        wdt:P625 ?coord;\n"
           "        wdt:P31 ?type.\n" +
           std::string(kLabelService) + "\n}\nLIMIT 2500";
}

// Items with P17 = Q148, a coordinate and any P1435 value, capped at 3000. The type is optional,
// so items without P31 still return.
std::string wikidata_heritage_query() {
    return "SELECT DISTINCT ?item ?itemLabel ?coord ?typeLabel WHERE {\n"
           "  ?item wdt:P17 wd:Q148;\n"
           "        wdt:P625 ?coord;\n"
           "        wdt:P1435 ?heritage.\n"
           "  OPTIONAL { ?item wdt:P31 ?type. }\n" +
           std::string(kLabelService) + "\n}\nLIMIT 3000";
}

void append_wikidata_rows(const Json& bindings, WikidataRows& rows) {
    for (const Json& binding : bindings) {
        // The cap is checked per binding, so once kMaxWikidataRows is reached, this and every
        // later query add nothing.
        if (rows.count >= kMaxWikidataRows) return;
        const std::string item = string_value(binding, "item");
        const std::string label = trimmed(string_value(binding, "itemLabel"));
        auto point = wkt_point(string_value(binding, "coord"));
        // A binding is skipped if it has no readable point, an empty label, a label starting with
        // 'Q', or a point outside the box.
        if (!point || label.empty() || label.front() == 'Q' || !inside_china_box(*point)) continue;
        // The id is the last path segment of the entity address: ".../entity/Q1234" gives Q1234.
        // With no slash, the whole text is used.
        const auto slash = item.rfind('/');
        const std::string qid = trimmed(slash == std::string::npos ? item : item.substr(slash + 1));
        std::string rowId;
        // Ids and fallback keys share one seen set across all queries. An item without an id is
        // keyed by its label and its coordinates to five places, and its row id is the running
        // count.
        if (!qid.empty()) {
            if (!rows.seen.insert(qid).second) continue;
            rowId = qid;
        } else {
            const std::string key = label + ":" + fixed(point->longitude, 5) + ":" + fixed(point->latitude, 5);
            if (!rows.seen.insert(key).second) continue;
            rowId = std::to_string(rows.count);
        }
        const std::string name = cleaned_label(label);
        // Each row has 19 tab-separated fields: the id, the name three times, latitude before
        // longitude, fixed S, MNMT and CN, five empty fields, three zeros, Asia/Shanghai and a
        // final empty field.
        rows.out += "wikidata-" + rowId + "\t" + name + "\t" + name + "\t" + name + "\t" + fixed(point->latitude, 7) +
                    "\t" + fixed(point->longitude, 7) + "\tS\tMNMT\tCN\t\t\t\t\t\t0\t0\t0\tAsia/Shanghai\t\n";
        ++rows.count;
    }
}

Outcome<Unit> build_wikidata_label_file(const fs::path& presetFolder, const fs::path& output) {
    // The output's folder is created before the preset folder is checked, so a failing call may
    // still leave that folder behind.
    if (auto parent = storage::parent_folder(output); parent && !parent->empty())
        if (auto made = storage::create_folders(*parent); !made) return fail(made.error());
    if (presetFolder.empty()) return fail("Cannot resolve Wikidata label pack directory");
    WikidataRows rows;
    rows.out = kHeader;
    std::vector<std::string> errors;
    // A failed query does not stop the others. Its fault is kept and reported only when no query
    // yields a row.
    for (const WikidataQuery& query : kQueries) {
        const std::string text = query.typeIds ? wikidata_typed_query(query.typeIds) : wikidata_heritage_query();
        auto fetched = fetch_wikidata_labels(presetFolder / query.answerFile, text, rows);
        if (!fetched) errors.push_back(fetched.error());
    }
    ::unlink((presetFolder / kLegacyAnswer).c_str());
    if (rows.count == 0) {
        if (errors.empty()) return fail("Wikidata returned no usable China landmark labels");
        std::string joined;
        for (const auto& error : errors) joined += (joined.empty() ? "" : " / ") + error;
        // Faults are joined in query order, e.g. two failures give "A / B".
        return fail(joined);
    }
    if (auto written = storage::write_file_atomically(output, rows.out); !written) return fail(written.error());
    return Unit{};
}

} // namespace vr::services
