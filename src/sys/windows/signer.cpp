#include "sys/signer.h"

#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <vector>

#include "sys/utf16.h"

namespace vovodive::sys {
namespace {

std::wstring wide_path(const std::string& path) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0)
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
  return wide;
}

struct CloseStore {
  void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};
struct CloseMessage {
  void operator()(void* message) const { CryptMsgClose(static_cast<HCRYPTMSG>(message)); }
};
struct FreeCertificate {
  void operator()(const CERT_CONTEXT* certificate) const { CertFreeCertificateContext(certificate); }
};

std::optional<std::string> display_name(const CERT_CONTEXT* certificate) {
  const DWORD length =
      CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (length == 0) return std::nullopt;
  std::u16string name(length, u'\0');
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                     reinterpret_cast<wchar_t*>(name.data()), length);
  name.resize(length - 1);  // the terminator
  if (name.empty()) return std::nullopt;
  return utf8_from_utf16(name);
}

}  // namespace

bool embedded_signatures_exist() { return true; }

std::optional<std::string> embedded_signer_name(const std::string& image_path) {
  const std::wstring path = wide_path(image_path);
  HCERTSTORE raw_store = nullptr;
  HCRYPTMSG raw_message = nullptr;
  // Only a signature inside the file counts; one recorded in a system catalog does not.
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &raw_store,
                        &raw_message, nullptr))
    return std::nullopt;
  const std::unique_ptr<void, CloseStore> store(raw_store);
  const std::unique_ptr<void, CloseMessage> message(raw_message);

  DWORD size = 0;
  CryptMsgGetParam(raw_message, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size);
  if (size == 0) return std::nullopt;
  std::vector<std::byte> signer_info(size);
  if (!CryptMsgGetParam(raw_message, CMSG_SIGNER_CERT_INFO_PARAM, 0, signer_info.data(), &size))
    return std::nullopt;

  const std::unique_ptr<const CERT_CONTEXT, FreeCertificate> certificate(CertFindCertificateInStore(
      raw_store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT,
      signer_info.data(), nullptr));
  if (!certificate) return std::nullopt;
  return display_name(certificate.get());
}

}  // namespace vovodive::sys
