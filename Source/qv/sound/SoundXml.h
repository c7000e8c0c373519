#pragma once
// The XML tokenizer as the sound code sees it.
#include "qv/sound/standin/UberXml.h" // stand-in until qv/misc/UberXml.h lands
