/*
 * Turns the host part of a URL into its serialized form. parse_special percent-decodes the host
 * and lowers it to ASCII, sending non-ASCII or "xn--" domains through sys::domain_to_ascii. It
 * then refuses forbidden domain characters and reparses a host whose last label is numeric as
 * IPv4, in dotted decimal. parse_opaque only checks the host-forbidden characters and escapes
 * controls and non-ASCII bytes. In both functions a leading '[' goes to parse_bracketed, which
 * reads eight 16-bit pieces and writes them back as compressed lower-case hex. Errors come back as
 * short texts.
 */
#include "util/url_host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sys/unicode.h"
#include "util/ascii.h"
#include "util/url_encoding.h"

namespace vovodive::url::host {
namespace {

using Result = std::expected<std::string, std::string>;

using ascii::hex_digit;
using ascii::is_digit;

bool is_forbidden_host_char(char c) {
  // The explicit length 17 keeps the leading NUL byte inside the view; built from the literal
  // alone, the view would stop at that NUL and be empty.
  static constexpr std::string_view forbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
  return forbidden.find(c) != std::string_view::npos;
}

bool is_forbidden_domain_char(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  // Domains also refuse every control byte, '%' and DEL, while bytes 0x80 and up pass this check.
  return is_forbidden_host_char(ch) || c < 0x20 || c == '%' || c == 0x7F;
}

// The address as eight 16-bit pieces.
using Ipv6 = std::array<std::uint16_t, 8>;

std::optional<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Reading past the end yields '\0', so the leading "::" test needs no length check.
  auto at = [&](std::size_t i) -> char { return i < input.size() ? input[i] : '\0'; };
  const auto end = input.size();

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // For a leading "::", compress and piece both become 1. The compression loop at the end later
    // moves the pieces parsed after it to the back.
    compress = ++piece;
  }
  while (p < end) {
    if (piece == 8) return std::nullopt;
    // A ':' at the start of a piece follows a separator ':', so together they form "::"; a second
    // "::" fails.
    if (input[p] == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // A piece takes at most four hex digits; a fifth digit then fails as an unexpected character.
    while (length < 4 && p < end && hex_digit(input[p]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit(input[p]));
      ++p;
      ++length;
    }
    if (p < end && input[p] == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0 || piece > 6) return std::nullopt;
      // Rewinds over the digits just read as hex, which are really the first IPv4 number in
      // decimal.
      p -= length;
      int numbers_seen = 0;
      while (p < end) {
        if (numbers_seen > 0) {
          if (input[p] != '.' || numbers_seen >= 4) return std::nullopt;
          ++p;
        }
        if (p >= end || !is_digit(input[p])) return std::nullopt;
        std::optional<unsigned> part;
        while (p < end && is_digit(input[p])) {
          const unsigned digit = static_cast<unsigned>(input[p] - '0');
          if (!part) part = digit;
          else if (*part == 0) return std::nullopt;
          else part = *part * 10 + digit;
          if (*part > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers fill one piece: 192 then 168 give 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (p < end && input[p] == ':') {
      ++p;
      // A ':' that ends the input, as in "1:", is refused.
      if (p >= end) return std::nullopt;
    } else if (p < end) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // The swap count is the number of pieces written after the compression point. For "::1",
    // compress is 1 and piece is 2, giving one swap: address[7] takes the 1 and address[1] becomes
    // 0.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::", exactly eight pieces are required.
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // Because best starts at 1, only runs of two or more zeros qualify, and the strict '>' keeps the
  // first of equal-length runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = (j == i) ? i + 1 : j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    // Skips the zero pieces after "::" until the first non-zero piece.
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // At the start both colons are written; elsewhere the previous piece already ended with one.
      // For example, [1,0,0,0,0,0,0,1] gives "[1::1]".
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    // Writes hex without leading zeros; a zero piece still gives "0" because the loop runs once
    // while piece is empty.
    for (unsigned v = address[i]; v != 0 || piece.empty(); v >>= 4) piece.insert(piece.begin(), digits[v & 0xF]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

Result parse_bracketed(std::string_view text) {
  if (text.size() < 2 || text.back() != ']') return std::unexpected("invalid IPv6 address");
  auto address = parse_ipv6(text.substr(1, text.size() - 2));
  if (!address) return std::unexpected("invalid IPv6 address");
  return serialize_ipv6(*address);
}

// Empty parts are kept, so "a..b." gives a, "", b, "". An empty text gives one empty part, so
// callers may always take back().
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1)
    parts.push_back(text.substr(start, dot - start));
  parts.push_back(text.substr(start));
  return parts;
}

// A number in the decimal, octal ("0" prefix) or hexadecimal ("0x" prefix) form of IPv4 parts.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = hex_digit(c);
    // Each digit must be below the radix, so "08" fails as octal and "0x" alone parses as 0.
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    // Anything above 2^32 is refused later; stop growing before the integer overflows.
    value = std::min<std::uint64_t>(value * radix + static_cast<unsigned>(digit), std::uint64_t{1} << 40);
  }
  return value;
}

// Ignores one trailing dot. An empty domain, or one that is only a dot, ends in no number.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  // Besides plain decimal labels, a label such as "0x1f" or "017" counts as a number, but "0xg"
  // does not, and such a host stays a domain.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

Result parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  // Drops only one trailing empty part, so "1.2.3.4." is accepted and "1.2.3.4.." fails.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected("invalid IPv4 address");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::unexpected("invalid IPv4 address");
  const unsigned spare_bytes = static_cast<unsigned>(5 - numbers.size());
  // The last number fills every byte the others left free. With two numbers it may reach 2^24 - 1,
  // so "1.65536" gives 0x01010000, which is 1.1.0.0.
  if (numbers.back() >= (std::uint64_t{1} << (8 * spare_bytes))) return std::unexpected("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  // Each leading number takes one byte from the top: the first shifts by 24, the second by 16, and
  // the third by 8.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

Result domain_to_ascii(std::string_view domain) {
  bool plain = true;
  for (char c : domain) plain = plain && static_cast<unsigned char>(c) < 0x80;
  for (auto label : split_dots(domain))
    plain = plain && !ascii::lowered(label.substr(0, 4)).starts_with("xn--");
  if (!plain) return sys::domain_to_ascii(domain);
  return ascii::lowered(domain);
}

}  // namespace

Result parse_special(std::string_view text) {
  if (!text.empty() && text.front() == '[') return parse_bracketed(text);
  // Because decoding comes first, an escaped forbidden character such as %2F is still refused
  // below.
  auto ascii = domain_to_ascii(encoding::percent_decode(text));
  if (!ascii) return ascii;
  for (char c : *ascii)
    if (is_forbidden_domain_char(c)) return std::unexpected("invalid domain character");
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

Result parse_opaque(std::string_view text) {
  if (!text.empty() && text.front() == '[') return parse_bracketed(text);
  // Only the host-forbidden set applies here: '%' is allowed, so existing escapes survive, and
  // encoding adds escapes only for other controls and bytes outside printable ASCII.
  for (char c : text)
    if (is_forbidden_host_char(c)) return std::unexpected("invalid host character");
  std::string out;
  encoding::append_encoded(out, text, encoding::EncodeSet::c0_control);
  return out;
}

}  // namespace vovodive::url::host
