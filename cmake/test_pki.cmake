# A certificate authority of the tests and one server certificate for every loopback host of the
# test build. Only the test build trusts it; the product keeps the system's strict policy.
set(pki ${CMAKE_BINARY_DIR}/test-pki)
set(VOVODIVE_TEST_CERT ${pki}/server.crt)
set(VOVODIVE_TEST_CA ${pki}/ca.crt)
if(NOT EXISTS ${pki}/server.crt)
  file(MAKE_DIRECTORY ${pki})
  set(names
    ${VOVODIVE_PRODUCT_HOST} "*.${VOVODIVE_PRODUCT_HOST}"
    ${VOVODIVE_SIBLING_HOST} "*.${VOVODIVE_SIBLING_HOST}"
    ${VOVODIVE_MAKER_DOMAIN} "*.${VOVODIVE_MAKER_DOMAIN}"
    ${VOVODIVE_MAKER_APP_HOST} ${VOVODIVE_DEV_SERVER_HOST})
  list(TRANSFORM names PREPEND "DNS:")
  list(JOIN names "," san)
  file(WRITE ${pki}/server.ext "subjectAltName=${san},IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
  foreach(step
      "req;-x509;-newkey;rsa:2048;-nodes;-days;3650;-subj;/CN=Vovodive Test CA;-keyout;ca.key;-out;ca.crt"
      "req;-newkey;rsa:2048;-nodes;-subj;/CN=${VOVODIVE_PRODUCT_HOST};-keyout;server.key;-out;server.csr"
      "x509;-req;-in;server.csr;-CA;ca.crt;-CAkey;ca.key;-CAcreateserial;-days;3650;-extfile;server.ext;-out;server.crt")
    execute_process(COMMAND openssl ${step} WORKING_DIRECTORY ${pki} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "test certificate step failed: openssl ${step}")
    endif()
  endforeach()
endif()
