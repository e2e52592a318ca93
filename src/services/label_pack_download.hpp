// The requests of the label-pack builders: gazetteer archives streamed to a
// file, and SPARQL queries answered in memory. Every hop of a request must be
// http(s) and may not reach a local or private network address, except the
// configured service's own origin (a mirror the user runs at home, never a
// built-in public one); archives stop at 2 GiB, and one that stalls for 60 s
// or brings less than the lowest rate over a minute fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/outcome.hpp"

namespace vr::services {

// 2 × 1,073,741,824 bytes: the largest gazetteer archive taken.
inline constexpr std::uint64_t kLabelPackArchiveLimit = 2147483648ULL;
// 4 × 1,073,741,824 bytes: the largest file taken out of such an archive.
inline constexpr std::uint64_t kLabelPackMemberLimit = 4294967296ULL;
// 8 × 1,024 bytes per second: the slowest archive download kept going.
inline constexpr std::uint64_t kLabelPackMinimumRate = 8192;
inline constexpr const char* kLabelPackUserAgent = "Vistaroam/0.1 desktop label pack downloader";

// GET of `url` into `target` (created, or replaced), flushed to the disk.
// `serviceBase` is the configured address the request belongs to. Errors
// begin "Download failed: "; on failure `target` may hold part of the body.
Outcome<Unit> download_label_pack_file(const std::string& url, const std::string& serviceBase,
                                       const std::filesystem::path& target,
                                       std::uint64_t maxBytes = kLabelPackArchiveLimit);

// POST of the SPARQL query (form fields "query" and "format=json") to the
// endpoint; the answer's body. Errors begin "Wikidata download failed: ".
Outcome<std::string> post_sparql_query(const std::string& endpoint, const std::string& query);

} // namespace vr::services
