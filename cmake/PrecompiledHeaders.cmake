# The standard headers nearly every file of the engine and the game library includes, parsed once
# per library: they were a third of a small file's compile time, built three times in CI.
function(vorn_std_pch target)
  target_precompile_headers(${target} PRIVATE
    <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <mutex>
    <optional> <string> <unordered_map> <utility> <vector>)
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()
