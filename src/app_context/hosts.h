#pragma once
// The operator's hosts, fixed when the program is built. The values come from the build
// configuration; each executable compiles hosts.cpp with its own.
#include <string_view>

namespace vovodive::hosts {

extern const std::string_view product_host;     // the product's web host, e.g. "examen.quorvexal.example"
extern const std::string_view sibling_host;     // the sibling service's host
extern const std::string_view maker_domain;     // the maker's domain
extern const std::string_view maker_app_host;   // the maker's application host
extern const std::string_view dev_server_host;  // loopback host name of the development server
extern const std::string_view dev_server_port;  // its port, e.g. "3000"
extern const std::string_view port_suffix;      // "" or ":PORT", after every https host above

extern const std::string_view start_url;        // the operator's web origin: "https://P[:port]"
extern const std::string_view frontend_url;     // "https://P[:port]/"
extern const std::string_view dev_server_url;   // "http://localhost:3000/"

// Test builds only: a certificate that the web view accepts for the loopback hosts; empty in
// the product, which keeps the system's strict policy.
extern const std::string_view test_trusted_certificate;

// Test builds only: the authority that signed that certificate, which the program's own HTTP
// requests trust in addition to the system's authorities; empty in the product.
extern const std::string_view test_certificate_authority;

}  // namespace vovodive::hosts
