#pragma once

// Registers the enumeration holders with QML under "qov2.enums" 1.0 (uncreatable, "Error: only
// enums") and the value records with the meta-type system. Called once at start-up; calling it
// again is harmless.
class QmlEnumRegistration
{
public:
    static constexpr const char *kModule = "qov2.enums";
    static constexpr const char *kReason = "Error: only enums";

    static void registerAll();
};
