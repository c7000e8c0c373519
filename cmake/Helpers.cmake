# Warnings for our own code; CI makes them errors with -DQV_WERROR=ON.
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
if(QV_WERROR)
  target_compile_options(qv_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()
