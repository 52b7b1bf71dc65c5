// Adds a certificate authority (PEM or DER file) to the user's root store, as a test machine's
// administrator would: WinHTTP then trusts the servers it signed. Wine asks no confirmation.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Exit code 2 means wrong usage, 1 means any failure, and 0 means the authority was added.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trust_authority CERTIFICATE\n");
    return 2;
  }
  std::ifstream file{argv[1], std::ios::binary};
  // Reads the whole file as bytes; a missing or unreadable file also yields empty text.
  const std::string text{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
  if (text.empty()) {
    std::fprintf(stderr, "trust_authority: cannot read %s\n", argv[1]);
    return 1;
  }
  DWORD size = 0;
  // With a null buffer, this call only reports the decoded DER size; the text must be base64
  // between PEM header and footer lines.
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                            &size, nullptr, nullptr)) {
    std::fprintf(stderr, "trust_authority: %s is no PEM certificate (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  std::vector<BYTE> der(size);
  // This second call fills the buffer and sets size to the bytes actually written.
  CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                       nullptr, nullptr);
  // The current user's root store, which can be written without administrator rights.
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!store) {
    std::fprintf(stderr, "trust_authority: no user root store (error %lu)\n", GetLastError());
    return 1;
  }
  // Replacing an existing copy lets a rerun with the same certificate succeed.
  const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  // Read before CertCloseStore, which could overwrite the last error.
  const DWORD error = GetLastError();
  CertCloseStore(store, 0);
  if (!added) {
    std::fprintf(stderr, "trust_authority: the store refused the certificate (error %lu)\n", error);
    return 1;
  }
  return 0;
}
