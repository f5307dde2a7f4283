# Every target of the project builds warning-free; a warning fails the build.
function(vexa_set_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Werror -Wformat-security)
endfunction()
