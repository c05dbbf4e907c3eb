#pragma once

#include "chat_store.h"

// The benchmarks feed the store's event dispatch directly, past the stream, as a friend.
class BenchAccess
{
public:
    static void setConversations(ChatStore &store, QList<Conversation> list) { store._setConversations(std::move(list)); }
    static void deliver(ChatStore &store, const RealtimeEvent &event) { store._onEvent(event); }
};
