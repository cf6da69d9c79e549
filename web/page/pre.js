// The page's program sees the environment the page gives it (Module.pelkoEnv):
// emscripten's C library otherwise has a fixed one of its own.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var env = Module['pelkoEnv'] || {};
  for (var key in env) ENV[key] = env[key];
});
