#pragma once
// The agent skills the skills stage lists, carried in the application's resources.

#include "configuration/AgentSkill.h"

#include <vector>

namespace qrvn {

// The skill catalogue in its order; the skills meant for developers only when `isDeveloper`.
std::vector<AgentSkill> availableAgentSkills(bool isDeveloper);

} // namespace qrvn
