/*
 * Parses the latest-version answer with a SAX reader that tracks only the depth, the top-level
 * container's kind and which member the next value fills. In a top-level object, the members
 * latest and minSupported must each be a string or null and may appear once, while other members
 * may hold anything. A top-level array gives latest, then minSupported, by position; it must hold
 * one or two strings or nulls. Any callback that returns false stops the parse and leaves its
 * reason in error.
 */
#include "vovodive/updater/latest_version_response.h"

#include <nlohmann/json.hpp>

namespace vovodive {
namespace {

using Json = nlohmann::json;

// Walks the parser's events. Only the top-level container and its direct members matter;
// anything nested inside an ignored member is skipped whatever it holds.
class ResponseReader : public nlohmann::json_sax<Json> {
 public:
  LatestVersionResponse response;
  std::string error;

  bool null() override { return field(std::nullopt); }
  bool boolean(bool) override { return scalar("a boolean"); }
  bool number_integer(number_integer_t) override { return scalar("a number"); }
  bool number_unsigned(number_unsigned_t) override { return scalar("a number"); }
  bool number_float(number_float_t, const string_t&) override { return scalar("a number"); }
  bool string(string_t& value) override { return field(std::move(value)); }
  bool binary(binary_t&) override { return scalar("binary data"); }

  bool start_object(std::size_t) override { return open(Kind::object, "an object"); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Kind::array, "an array"); }
  bool end_array() override {
    // Only the end of the top-level array is checked, so "[]" fails while an empty array nested
    // inside an ignored member passes.
    if (depth_ == 1 && top_ == Kind::array && elements_ == 0) return fail("an empty array");
    return close();
  }

  bool key(string_t& name) override {
    // Keys of nested objects are skipped; at depth 1 the key chooses target_, which stays set
    // until the next key.
    if (depth_ != 1) return true;
    if (name == "latest") target_ = Target::latest;
    else if (name == "minSupported") target_ = Target::min_supported;
    else target_ = Target::ignored;
    if (target_ == Target::ignored) return true;
    bool& seen = target_ == Target::latest ? latest_seen_ : min_supported_seen_;
    // {"latest":"1","latest":"2"} fails rather than keeping either value.
    if (seen) return fail("duplicate key " + name);
    seen = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override {
    error = failure.what();
    return false;
  }

 private:
  enum class Kind { none, object, array };
  enum class Target { ignored, latest, min_supported };

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  // The member of the top-level container that the next value fills, if any.
  std::optional<Target> member_target() {
    if (depth_ != 1) return std::nullopt;
    if (top_ == Kind::object) return target_;
    // Counts each array element as it arrives: the first fills latest and the second fills
    // minSupported.
    const std::size_t position = elements_++;
    if (position == 0) return Target::latest;
    if (position == 1) return Target::min_supported;
    return std::nullopt;  // reported by the caller
  }

  bool field(std::optional<std::string> value) {
    if (depth_ == 0) return fail("a top-level value that is not an object or an array");
    if (depth_ != 1) return true;
    // A third element, as in ["1","2","3"], fails here before member_target would count it.
    if (top_ == Kind::array && elements_ >= 2) return fail("more than two array elements");
    const auto target = member_target();
    // A null stores nullopt, so an explicit null reads the same as a missing member.
    if (*target == Target::latest) response.latest = std::move(value);
    else if (*target == Target::min_supported) response.min_supported = std::move(value);
    return true;
  }

  bool scalar(const std::string& what) {
    if (depth_ == 0) return fail("a top-level value that is not an object or an array");
    if (depth_ != 1) return true;
    // Scalars other than strings and null are accepted only as values of ignored object members;
    // in an array they always fail.
    if (top_ == Kind::object && target_ == Target::ignored) return true;
    return fail(what + " where a version or null belongs");
  }

  bool open(Kind kind, const std::string& what) {
    // The first container opened sets top_; at depth 1 a nested container is allowed only as the
    // value of an ignored object member.
    if (depth_ == 0) {
      top_ = kind;
    } else if (depth_ == 1 && !(top_ == Kind::object && target_ == Target::ignored)) {
      return fail(what + " where a version or null belongs");
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  Kind top_ = Kind::none;
  std::size_t depth_ = 0;
  Target target_ = Target::ignored;
  std::size_t elements_ = 0;
  bool latest_seen_ = false;
  bool min_supported_seen_ = false;
};

}  // namespace

std::expected<LatestVersionResponse, std::string> parse_latest_version_response(std::string_view body) {
  // The JSON library would skip a byte-order mark; the answer's format allows only white space
  // before the value.
  if (body.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(std::string{"a byte-order mark before the value"});
  ResponseReader reader;
  // Strict: nothing but white space may follow the value.
  if (!Json::sax_parse(body, &reader, nlohmann::json::input_format_t::json, true)) {
    // A failure with no reason set falls back to "unreadable JSON".
    return std::unexpected(reader.error.empty() ? std::string{"unreadable JSON"} : reader.error);
  }
  return std::move(reader.response);
}

}  // namespace vovodive
