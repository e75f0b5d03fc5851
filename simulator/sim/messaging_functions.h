#pragma once
// Messaging of the simulated school: the teacher's discussions with their labels and unread
// counts, the messages of a discussion, replies, new discussions and the people a teacher may
// write to. Discussions are kept for the life of the server: a reply or a new discussion is
// visible on the next read, and reading a discussion's messages with "mark as read" clears
// its unread count.
#include "sim/functions.h"

namespace kavel::sim {

void registerMessagingFunctions(FunctionRegistry& registry);

}  // namespace kavel::sim
