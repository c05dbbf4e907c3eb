/*
 * Defines one free function template for each piece of store state listed here, so a call such as
 * `storeaccess::messages(s)` compiles against a store with a `messages()` method or with a plain
 * `messages` member.
 */
#pragma once

#include "chat_store.h"

// The thread reads the chat store through these, whether the store offers its state as fields
// or through accessors.
namespace storeaccess {

// The choice is made at compile time, and the branch not taken is never instantiated. The brackets
// in `return (s->name)` matter: with `decltype(auto)` they give a reference to the field, where a
// bare `s->name` would return a copy.
#define TOLVAN_STORE_READ(name)                                                                                        \
    template<typename S>                                                                                               \
    decltype(auto) name(const S *s)                                                                                    \
    {                                                                                                                  \
        if constexpr (requires { s->name(); })                                                                         \
            return s->name();                                                                                          \
        else                                                                                                           \
            return (s->name);                                                                                          \
    }

TOLVAN_STORE_READ(messages)
TOLVAN_STORE_READ(conversations)
TOLVAN_STORE_READ(openId)
TOLVAN_STORE_READ(translating)
TOLVAN_STORE_READ(loadingThread)
TOLVAN_STORE_READ(sessionOpen)
TOLVAN_STORE_READ(typing)
TOLVAN_STORE_READ(api)

#undef TOLVAN_STORE_READ

} // namespace storeaccess
