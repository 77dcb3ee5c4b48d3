// SPDX-License-Identifier: Apache-2.0
// The audio measurements' messages: public (fmana/audio_messages.hpp), since
// callers compare the record's message with them.
#pragma once

#include <fmana/audio_messages.hpp>
