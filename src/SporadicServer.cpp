/*
 * Defines the server record's virtual destructor out of line.
 */
#include "SporadicServer.h"

SporadicServer::~SporadicServer() = default;
