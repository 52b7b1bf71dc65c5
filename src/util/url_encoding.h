#pragma once
// Percent-encoding for the URL parser. Bytes already written as "%XX" pass unchanged; only the
// bytes of the chosen set are encoded.
#include <string>
#include <string_view>

namespace vovodive::url::encoding {

enum class EncodeSet {
  c0_control,     // C0 controls and every byte above '~'
  fragment,       // c0_control plus space " < > `
  query,          // c0_control plus space " # < >
  special_query,  // query plus '
  path,           // query plus ? ` { }
  userinfo,       // path plus / : ; = @ [ \ ] ^ |
};

void append_encoded(std::string& out, std::string_view text, EncodeSet set);
std::string percent_decode(std::string_view text);

}  // namespace vovodive::url::encoding
