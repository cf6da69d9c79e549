// The Node program sees the process's environment (emscripten's C library
// otherwise has a fixed one of its own).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  for (var key in process.env) ENV[key] = process.env[key];
});
