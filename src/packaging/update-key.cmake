# Which release public key the build compiles in (KIVORO_SETTING_updatePublicKey afterwards):
# 1. KIVORO_UPDATE_PUBLIC_KEY when given (a real release key, from outside the repository);
# 2. else the key in settings.json, when it has one;
# 3. else, when the update endpoint is on this machine (the local backend), a key pair made for this build folder
#    alone in <build>/local-release-key/, so that local releases made with scripts/release.sh install here.
#    A build whose endpoint is anywhere else gets no key and refuses every update.
if(KIVORO_UPDATE_PUBLIC_KEY)
  set(KIVORO_SETTING_updatePublicKey "${KIVORO_UPDATE_PUBLIC_KEY}")
elseif(NOT KIVORO_SETTING_updatePublicKey AND KIVORO_SETTING_updateEndpoint MATCHES "^http://(127\\.[0-9.]+|localhost)[:/]")
  set(local_key_dir "${CMAKE_BINARY_DIR}/local-release-key")
  find_program(KIVORO_MINISIGN minisign)
  if(NOT EXISTS "${local_key_dir}/kivoro-local.pub" AND KIVORO_MINISIGN)
    file(MAKE_DIRECTORY "${local_key_dir}")
    execute_process(COMMAND "${KIVORO_MINISIGN}" -G -W -p "${local_key_dir}/kivoro-local.pub" -s "${local_key_dir}/kivoro-local.key"
      RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
    if(NOT made EQUAL 0)
      message(WARNING "could not make the local release key; this build refuses every update")
    endif()
  endif()
  if(EXISTS "${local_key_dir}/kivoro-local.pub")
    execute_process(COMMAND base64 -w0 "${local_key_dir}/kivoro-local.pub" OUTPUT_VARIABLE KIVORO_SETTING_updatePublicKey)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${local_key_dir}/kivoro-local.pub")
  endif()
endif()

string(LENGTH "${KIVORO_SETTING_updatePublicKey}" key_length)
if(NOT key_length EQUAL 0 AND NOT key_length EQUAL 152)
  message(FATAL_ERROR "the update public key must be the Base64 of a minisign public-key file (152 characters), not ${key_length}")
endif()
