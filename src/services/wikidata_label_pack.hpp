// The Wikidata landmark pack: five SPARQL queries for places in China, each
// answer kept as a JSON file in the preset folder (and used again by later
// builds), their bindings written as label-pack rows, at most 30,000.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::services {

inline constexpr std::uint64_t kMaxWikidataRows = 30000;

// The typed query for four type ids ("wd:Q570116", ...), and the heritage query.
std::string wikidata_typed_query(const std::string& typeIds);
std::string wikidata_heritage_query();

// Writes the pack to `output`; the answers are kept in `presetFolder`. Fails
// with the queries' errors joined by " / " when no row was written.
Outcome<Unit> build_wikidata_label_file(const std::filesystem::path& presetFolder, const std::filesystem::path& output);

// The rows of one answer, appended to `out`; `seen` and `count` are shared
// by the queries of one build.
struct WikidataRows {
    std::string out;
    std::unordered_set<std::string> seen;
    std::uint64_t count = 0;
};
void append_wikidata_rows(const Json& bindings, WikidataRows& rows);

} // namespace vr::services
