#pragma once
// Recognising forbidden applications by the signer of their executable's embedded code
// signature, with a process-wide cache of what each executable was found signed by.
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vovodive/process_scanner/names.h"

namespace vovodive {

// Tested in this order against a lower-cased signer name; the first one contained in it wins.
inline constexpr std::array<std::string_view, 16> SIGNER_PATTERNS = {
    "zoom video communications", "teamviewer", "anydesk", "obs project", "obsproject", "loom, inc",
    "discord", "rustdesk", "parsec", "anthropic", "anysphere", "cursor ai", "exafunction", "openai",
    "techsmith", "nviso"};

std::optional<std::string_view> signer_pattern(std::string_view signer);

// Lower-cased folder prefixes whose executables are never examined: the Windows folder, then
// the browser folders under the two program folders.
using TrustedPrefixes = std::vector<std::string>;
// An environment variable's value when it is set and valid Unicode.
using EnvironmentText = std::function<std::optional<std::string>(const char* name)>;
TrustedPrefixes trusted_prefixes(const EnvironmentText& environment);

using MonotonicTime = std::chrono::steady_clock::time_point;
struct CachedSigner {
  std::optional<std::string> signer;  // lower-cased; none for a file without a usable signature
  MonotonicTime stored_at;
};
// Keyed by the image path exactly as the enumeration gave it.
using SignerCache = std::unordered_map<std::string, CachedSigner>;
inline constexpr std::chrono::seconds signer_cache_lifetime{300};

// Where a pass gets signer names (as the certificate writes them) and the time.
struct SignerSources {
  std::function<std::optional<std::string>(const std::string& image_path)> read_signer;
  std::function<MonotonicTime()> now;
};

void purge_signer_cache(SignerCache& cache, MonotonicTime now);
// "authority:" and the matching pattern, or none.
std::optional<std::string> signer_label(const ExaminedProcess& process, const TrustedPrefixes& prefixes,
                                        SignerCache& cache, const SignerSources& sources);
// A label (or none) for each process, in order.
std::vector<std::optional<std::string>> signer_pass_map(std::span<const ExaminedProcess> processes,
                                                        const TrustedPrefixes& prefixes,
                                                        SignerCache& cache, const SignerSources& sources);

// One pass over the process-wide cache, with the system's signatures, clock and environment;
// passes from several threads take turns. Where executables carry no embedded signature, none
// for each process, with neither the lock nor the cache.
std::vector<std::optional<std::string>> signer_labels(std::span<const ExaminedProcess> processes);

}  // namespace vovodive
