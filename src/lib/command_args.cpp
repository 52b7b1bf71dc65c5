/*
 * Decodes the page's command arguments into request records and builds the error texts the page
 * receives. Each record is described once as a list of string fields, some of them optional.
 * fields_from_array reads the fields by position, fields_from_map reads them by key, and
 * fields_from_json picks between the two by JSON type. The result is a vector of optional strings
 * in field order, which as_record hands to a make function that moves them into the record.
 * take_argument fetches the value under one key of the call, runs a decoder on it and wraps every
 * failure with the key and the command name.
 */
#include "lib/command_args.h"

#include "util/debug_form.h"

#include <cstdio>
#include <span>
#include <utility>
#include <vector>

namespace vovodive {
namespace {

// ---- texts -------------------------------------------------------------------------------------

std::string invalid_type_text(const Json& found, std::string_view expected) {
  // For example, integer 5 checked against "a string" gives "invalid type: integer `5`, expected a
  // string".
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

// Called both with a record's expected count and with "fewer elements in array" for an array that
// is too long.
std::string invalid_length_text(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field_text(std::string_view field) {
  return "missing field `" + std::string(field) + "`";
}

// ---- one description of the three records -------------------------------------------------------

struct FieldShape {
  std::string_view key;
  bool optional;  // absent or null means no value
};

struct RecordShape {
  std::string_view name;
  std::span<const FieldShape> fields;
};

// Field order is both the array position and the index the make functions read: session_id is at 0
// and session_token at 1.
constexpr FieldShape exit_exam_fields[] = {{"session_id", false}};
constexpr FieldShape enter_exam_fields[] = {{"session_id", false}, {"session_token", true}};
constexpr FieldShape arm_heartbeat_fields[] = {{"session_id", false}, {"session_token", false}};

constexpr RecordShape exit_exam_shape{"ExitExamRequest", exit_exam_fields};
constexpr RecordShape enter_exam_shape{"EnterExamRequest", enter_exam_fields};
constexpr RecordShape arm_heartbeat_shape{"ArmHeartbeatRequest", arm_heartbeat_fields};

std::string expecting(const RecordShape& shape) { return "struct " + std::string(shape.name); }

// Counts every field, optional ones included, so an empty array given for EnterExamRequest reads
// "expected struct EnterExamRequest with 2 elements", even though one element is enough.
std::string expecting_elements(const RecordShape& shape) {
  const auto count = shape.fields.size();
  return expecting(shape) + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

// The decoded fields of a record, in field order; nullopt for an optional field left empty.
using Fields = std::vector<std::optional<std::string>>;

// Any string passes, the empty one included. Null passes only for an optional field; anything
// else, including null for a required field, is a type error naming the value found.
std::expected<std::optional<std::string>, std::string> field_value(const FieldShape& field,
                                                                    const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (field.optional && value.is_null()) return std::nullopt;
  return std::unexpected(invalid_type_text(value, "a string"));
}

// Reads the positions in field order and stops at the first failure. A short array is accepted
// only when every missing position is optional. For example, ["s"] as EnterExamRequest gives
// session_id "s" and no token, while ["s"] as ArmHeartbeatRequest gives "invalid length 1,
// expected struct ArmHeartbeatRequest with 2 elements".
std::expected<Fields, std::string> fields_from_array(const RecordShape& shape, const Json& array) {
  if (!array.is_array()) return std::unexpected(invalid_type_text(array, expecting(shape)));
  Fields fields;
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (i >= array.size()) {
      if (!shape.fields[i].optional) {
        return std::unexpected(invalid_length_text(array.size(), expecting_elements(shape)));
      }
      fields.emplace_back();
      continue;
    }
    auto value = field_value(shape.fields[i], array[i]);
    if (!value) return std::unexpected(value.error());
    fields.push_back(std::move(*value));
  }
  // This check runs only after every field has been decoded. So ["a", 5] as ExitExamRequest
  // reports "invalid length 2, expected fewer elements in array", and the 5 is never examined.
  if (array.size() > shape.fields.size()) {
    return std::unexpected(invalid_length_text(array.size(), "fewer elements in array"));
  }
  return fields;
}

// Keys that name no field are ignored. A matching key is decoded by the same rules as an array
// element.
std::expected<Fields, std::string> fields_from_map(const RecordShape& shape, const Json& object) {
  if (!object.is_object()) return std::unexpected(invalid_type_text(object, expecting(shape)));
  // Pre-sized with empty values, so an optional field whose key is absent stays nullopt.
  Fields fields(shape.fields.size());
  std::vector<bool> seen(shape.fields.size(), false);
  // Keys come in ascending byte order, so a type error of an earlier key wins over a later one,
  // and every type error wins over a missing field.
  for (auto entry = object.begin(); entry != object.end(); ++entry) {
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
      if (entry.key() != shape.fields[i].key) continue;
      auto value = field_value(shape.fields[i], entry.value());
      if (!value) return std::unexpected(value.error());
      fields[i] = std::move(*value);
      seen[i] = true;
    }
  }
  // Runs in field order, so an empty object names the first required field: {} as
  // ArmHeartbeatRequest gives "missing field `session_id`".
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (!seen[i] && !shape.fields[i].optional) {
      return std::unexpected(missing_field_text(shape.fields[i].key));
    }
  }
  return fields;
}

// A value that is neither an array nor an object fails against the record's name. For example, the
// string "x" as ExitExamRequest gives "invalid type: string \"x\", expected struct
// ExitExamRequest".
std::expected<Fields, std::string> fields_from_json(const RecordShape& shape, const Json& value) {
  if (value.is_array()) return fields_from_array(shape, value);
  if (value.is_object()) return fields_from_map(shape, value);
  return std::unexpected(invalid_type_text(value, expecting(shape)));
}

// Required fields are always filled once decoding succeeded.
ExitExamRequest exit_exam_request(Fields fields) { return {std::move(*fields[0])}; }
// The token is moved as it is, so an absent or null token leaves the record's token empty.
EnterExamRequest enter_exam_request(Fields fields) {
  return {std::move(*fields[0]), std::move(fields[1])};
}
ArmHeartbeatRequest arm_heartbeat_request(Fields fields) {
  return {std::move(*fields[0]), std::move(*fields[1])};
}

// The make function runs only when decoding succeeded; an error passes through with its text
// unchanged.
template <class Record>
std::expected<Record, std::string> as_record(std::expected<Fields, std::string> fields,
                                             Record (*make)(Fields)) {
  if (!fields) return std::unexpected(std::move(fields.error()));
  return make(std::move(*fields));
}

// The argument under key, decoded; any failure becomes the composed argument error.
template <class Value>
std::expected<Value, std::string> take_argument(
    const shell::InvokeCall& call, std::string_view key,
    std::expected<Value, std::string> (*decode)(const Json&)) {
  auto found = call.argument(key);
  // Lookup failures and decoding failures get the same prefix. For example, the reason "missing
  // field `session_id`" under "req" of exit_exam_mode becomes "invalid args `req` for command
  // `exit_exam_mode`: missing field `session_id`".
  if (!found) return std::unexpected(invalid_args_text(key, call.command(), found.error()));
  auto decoded = decode(*found);
  if (!decoded) return std::unexpected(invalid_args_text(key, call.command(), decoded.error()));
  return decoded;
}

// The three record readers look under this key; read_allowed looks under "allowed" instead.
constexpr std::string_view request_key = "req";

}  // namespace

// Numbers are shown through dump, and strings through debug_quoted with their escapes. Arrays,
// objects and binary values are named by kind alone, without their contents. A discarded value,
// like any type outside the switch, falls through to the last line.
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "discarded value";
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string expecting_exit_exam_request() { return expecting(exit_exam_shape); }
std::string expecting_enter_exam_request() { return expecting(enter_exam_shape); }
std::string expecting_arm_heartbeat_request() { return expecting(arm_heartbeat_shape); }

// The array and map forms do not fall back on each other: an object given to a _from_array reader
// fails as a type error against the record's name.
std::expected<ExitExamRequest, std::string> exit_exam_request_from_array(const Json& array) {
  return as_record(fields_from_array(exit_exam_shape, array), exit_exam_request);
}
std::expected<ExitExamRequest, std::string> exit_exam_request_from_map(const Json& object) {
  return as_record(fields_from_map(exit_exam_shape, object), exit_exam_request);
}
std::expected<ExitExamRequest, std::string> exit_exam_request_from_json(const Json& value) {
  return as_record(fields_from_json(exit_exam_shape, value), exit_exam_request);
}

std::expected<EnterExamRequest, std::string> enter_exam_request_from_array(const Json& array) {
  return as_record(fields_from_array(enter_exam_shape, array), enter_exam_request);
}
std::expected<EnterExamRequest, std::string> enter_exam_request_from_map(const Json& object) {
  return as_record(fields_from_map(enter_exam_shape, object), enter_exam_request);
}
std::expected<EnterExamRequest, std::string> enter_exam_request_from_json(const Json& value) {
  return as_record(fields_from_json(enter_exam_shape, value), enter_exam_request);
}

std::expected<ArmHeartbeatRequest, std::string> arm_heartbeat_request_from_array(
    const Json& array) {
  return as_record(fields_from_array(arm_heartbeat_shape, array), arm_heartbeat_request);
}
std::expected<ArmHeartbeatRequest, std::string> arm_heartbeat_request_from_map(
    const Json& object) {
  return as_record(fields_from_map(arm_heartbeat_shape, object), arm_heartbeat_request);
}
std::expected<ArmHeartbeatRequest, std::string> arm_heartbeat_request_from_json(
    const Json& value) {
  return as_record(fields_from_json(arm_heartbeat_shape, value), arm_heartbeat_request);
}

// Only a JSON boolean passes. For example, 1 gives "invalid type: integer `1`, expected a
// boolean", and the string "true" is refused the same way.
std::expected<bool, std::string> allowed_from_json(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type_text(value, "a boolean"));
  return value.get<bool>();
}

// Each reader pairs its key with a _from_json decoder, so the page may send the record either as
// an array or as an object.
std::expected<ExitExamRequest, std::string> read_exit_exam_request(const shell::InvokeCall& call) {
  return take_argument(call, request_key, exit_exam_request_from_json);
}
std::expected<EnterExamRequest, std::string> read_enter_exam_request(
    const shell::InvokeCall& call) {
  return take_argument(call, request_key, enter_exam_request_from_json);
}
std::expected<ArmHeartbeatRequest, std::string> read_arm_heartbeat_request(
    const shell::InvokeCall& call) {
  return take_argument(call, request_key, arm_heartbeat_request_from_json);
}
std::expected<bool, std::string> read_allowed(const shell::InvokeCall& call) {
  return take_argument(call, "allowed", allowed_from_json);
}

}  // namespace vovodive
