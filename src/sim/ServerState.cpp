/*
 * Gives the server bookkeeping record its defaulted virtual destructor, defined here.
 */
#include "sim/ServerState.h"

// Virtual, so deleting a derived record through a ServerState pointer runs its own destructor.
ServerState::~ServerState() = default;
