/*
 * Gives each examined process the label "authority:<pattern>" when its executable's embedded
 * signer contains one of SIGNER_PATTERNS, skipping executables under the Windows folder and the
 * Edge folders. signer_labels runs one pass under a process-wide mutex: it purges expired cache
 * entries, rebuilds the prefixes from the environment, then has signer_pass_map call signer_label
 * for each process in order. signer_label looks the image path up in the cache and reads the
 * signature only on a miss.
 */
#include "vovodive/process_scanner/signers.h"

#include <cstdlib>
#include <mutex>

#include "sys/signer.h"
#include "vovodive/process_scanner/unicode_text.h"

namespace vovodive {
namespace {

std::string without_trailing_backslashes(std::string folder) {
  while (folder.ends_with('\\')) folder.pop_back();
  return folder;
}

std::optional<std::string> system_environment_text(const char* name) {
  const char* value = std::getenv(name);
  // An unset or non-UTF-8 value counts as absent, so SystemRoot then falls back to C:\Windows and
  // a program folder adds no prefix.
  if (value == nullptr || !valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> read_lowered_signer(const SignerSources& sources, const std::string& path) {
  const auto name = sources.read_signer(path);
  // An empty signer name is treated like no signer.
  if (!name || name->empty()) return std::nullopt;
  return lower_case(*name);
}

}  // namespace

std::optional<std::string_view> signer_pattern(std::string_view signer) {
  for (const std::string_view pattern : SIGNER_PATTERNS)
    if (signer.find(pattern) != std::string_view::npos) return pattern;
  return std::nullopt;
}

TrustedPrefixes trusted_prefixes(const EnvironmentText& environment) {
  const std::string windows = environment("SystemRoot").value_or("C:\\Windows");
  TrustedPrefixes prefixes{lower_case(without_trailing_backslashes(windows)) + "\\"};
  for (const char* program_files : {"ProgramFiles", "ProgramFiles(x86)"})
    if (const auto folder = environment(program_files))
      prefixes.push_back(lower_case(without_trailing_backslashes(*folder)) + "\\microsoft\\edge\\");
  return prefixes;
}

void purge_signer_cache(SignerCache& cache, MonotonicTime now) {
  // An entry exactly 300 seconds old is removed too, since the test is >=.
  std::erase_if(cache, [now](const auto& item) { return now - item.second.stored_at >= signer_cache_lifetime; });
}

std::optional<std::string> signer_label(const ExaminedProcess& process, const TrustedPrefixes& prefixes,
                                        SignerCache& cache, const SignerSources& sources) {
  // Matched on the lower-cased path, so folder case does not matter; these executables are neither
  // read nor cached.
  for (const std::string& prefix : prefixes)
    if (process.lowered_path.starts_with(prefix)) return std::nullopt;

  const std::string& path = process.entry.image_path;
  auto cached = cache.find(path);
  if (cached == cache.end()) {
    auto signer = read_lowered_signer(sources, path);
    // A failed or empty read is cached as well, so an unsigned executable is not read again until
    // its entry expires.
    cached = cache.insert_or_assign(path, CachedSigner{std::move(signer), sources.now()}).first;
  }
  if (!cached->second.signer) return std::nullopt;
  const auto pattern = signer_pattern(*cached->second.signer);
  if (!pattern) return std::nullopt;
  // For example, the signer "teamviewer germany gmbh" gives "authority:teamviewer".
  return "authority:" + std::string(*pattern);
}

std::vector<std::optional<std::string>> signer_pass_map(std::span<const ExaminedProcess> processes,
                                                        const TrustedPrefixes& prefixes,
                                                        SignerCache& cache, const SignerSources& sources) {
  std::vector<std::optional<std::string>> labels;
  labels.reserve(processes.size());
  for (const ExaminedProcess& process : processes)
    labels.push_back(signer_label(process, prefixes, cache, sources));
  return labels;
}

std::vector<std::optional<std::string>> signer_labels(std::span<const ExaminedProcess> processes) {
  // Every read would find no signer: the pass would only fill the cache with negative answers.
  if (!sys::embedded_signatures_exist()) return std::vector<std::optional<std::string>>(processes.size());
  // Never destroyed: a pass may still run on a worker while the process ends.
  static auto* const lock = new std::mutex;
  static auto* const cache = new SignerCache;
  static const SignerSources system_sources{sys::embedded_signer_name, std::chrono::steady_clock::now};
  // Held across every signature read, so that a pass that waited finds the earlier one's results.
  const std::lock_guard guard(*lock);
  // Purging only at the start of a pass keeps every entry read during the pass until the pass
  // ends.
  purge_signer_cache(*cache, system_sources.now());
  return signer_pass_map(processes, trusted_prefixes(system_environment_text), *cache, system_sources);
}

}  // namespace vovodive
