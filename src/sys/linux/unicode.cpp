/*
 * Wraps ICU for three text services: lowering UTF-8 text under root-locale rules, converting a
 * domain name to ASCII under UTS #46, and telling whether a code point shows as a visible mark.
 * The UTS #46 converter is opened on the first call to domain_to_ascii and kept for the program's
 * life; the other two functions keep no state.
 */
#include "sys/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>

namespace vovodive::sys {
namespace {

struct IdnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

}  // namespace

// Goes through UTF-16, appending the lowered UTF-8 to out. The root locale applies no
// language-specific rules such as the Turkish dotted I.
std::string lower_case(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
  // A function-local static, so the open runs once. A failed open is kept as null, and every later
  // call then fails the same way without trying again.
  static const std::unique_ptr<UIDNA, IdnaDeleter> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                        UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                    &status);
    return std::unique_ptr<UIDNA, IdnaDeleter>(U_SUCCESS(status) ? opened : nullptr);
  }();
  if (!idna) return std::unexpected("international domain names are unavailable");
  // Label lengths and hyphen placement are not checked by browsers.
  constexpr std::uint32_t tolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // A first guess of four bytes per input byte plus slack: a 10-byte domain gets 104. On overflow
  // ICU answers the length it needs, the buffer takes that plus one, and the second attempt must
  // fit.
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    // Errors in the tolerated set pass. An ICU failure, any other error bit or an empty result
    // rejects the name: a label starting with '-' passes, a bidi violation does not.
    if (U_FAILURE(status) || (info.errors & ~tolerated) != 0 || length == 0)
      return std::unexpected("invalid international domain name");
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::unexpected("invalid international domain name");
}

// The plain space counts as visible. Other spaces, controls, format characters such as the
// zero-width joiner, surrogates, private-use and unassigned code points count as invisible.
bool shows_itself(char32_t c) {
  if (c == ' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
      return false;
    default:
      return true;
  }
}

}  // namespace vovodive::sys
