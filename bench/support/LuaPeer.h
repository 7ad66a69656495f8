// A Lua 5.4 state for benchmarks that measure a peer in the same process: the chunk given defines
// global functions; Call runs one with an integer argument and returns its number result.
#pragma once

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>

class LuaPeer {
 public:
  explicit LuaPeer(const char* chunk) : m_state(luaL_newstate()) {
    luaL_openlibs(m_state);
    if (luaL_dostring(m_state, chunk) != LUA_OK) Fail();
  }
  ~LuaPeer() { lua_close(m_state); }
  LuaPeer(const LuaPeer&) = delete;
  LuaPeer& operator=(const LuaPeer&) = delete;

  double Call(const char* function, long long arg) {
    lua_getglobal(m_state, function);
    lua_pushinteger(m_state, arg);
    if (lua_pcall(m_state, 1, 1, 0) != LUA_OK) Fail();
    double result = lua_tonumber(m_state, -1);
    lua_pop(m_state, 1);
    return result;
  }
  lua_State* State() const { return m_state; }

 private:
  [[noreturn]] void Fail() {
    fprintf(stderr, "lua: %s\n", lua_tostring(m_state, -1));
    abort();
  }
  lua_State* m_state;
};
