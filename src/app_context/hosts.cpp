/*
 * Turns the build's host macros into string_view constants. The start URL and the development
 * server URL may be given whole by the build; otherwise they are composed from the parts by
 * joining string literals.
 */
#include "app_context/hosts.h"

#ifndef VOVODIVE_START_URL
#define VOVODIVE_START_URL "https://" VOVODIVE_PRODUCT_HOST VOVODIVE_PORT_SUFFIX
#endif
#ifndef VOVODIVE_DEV_SERVER_URL
#define VOVODIVE_DEV_SERVER_URL "http://" VOVODIVE_DEV_SERVER_HOST ":" VOVODIVE_DEV_SERVER_PORT "/"
#endif

namespace vovodive::hosts {

const std::string_view product_host = VOVODIVE_PRODUCT_HOST;
const std::string_view sibling_host = VOVODIVE_SIBLING_HOST;
const std::string_view maker_domain = VOVODIVE_MAKER_DOMAIN;
const std::string_view maker_app_host = VOVODIVE_MAKER_APP_HOST;
const std::string_view dev_server_host = VOVODIVE_DEV_SERVER_HOST;
const std::string_view dev_server_port = VOVODIVE_DEV_SERVER_PORT;
const std::string_view port_suffix = VOVODIVE_PORT_SUFFIX;

const std::string_view start_url = VOVODIVE_START_URL;
// Always composed from the parts, even when VOVODIVE_START_URL is overridden, and it ends in a
// slash.
const std::string_view frontend_url = "https://" VOVODIVE_PRODUCT_HOST VOVODIVE_PORT_SUFFIX "/";
const std::string_view dev_server_url = VOVODIVE_DEV_SERVER_URL;

const std::string_view test_trusted_certificate = VOVODIVE_TEST_CERT;
const std::string_view test_certificate_authority = VOVODIVE_TEST_CA;

}  // namespace vovodive::hosts
