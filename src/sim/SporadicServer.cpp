/*
 * Defines SporadicServer's destructor out of line, with the compiler's default behaviour.
 */
#include "sim/SporadicServer.h"

SporadicServer::~SporadicServer() = default;
