#pragma once
// The steps a transfer shows while it runs (the progress dialog's step
// line, kiro-cli on a terminal): language texts, each with its arguments
// (DeviceSession::setStep). One list for every model's sequences.

namespace kiro {

// texts: 4820-4833 4835-4837 4839
enum TransferStep : int {
    StepLineIdle = 4820,       // "Checking that the line is free"
    StepWaiting = 4821,        // "Waiting for the module"
    StepReadMessage = 4822,    // "Reading message %1 of %2"
    StepReadPhone = 4823,      // "Reading phone-book entry %1 of %2"
    StepDeleteMessage = 4824,  // "Deleting message %1 of %2"
    StepWritePhone = 4825,     // "Writing phone-book entry %1"
    StepStoreMessage = 4826,   // "Storing message %1 of %2"
    StepIdentify = 4827,       // "Identifying the modem"
    StepListPhone = 4828,      // "Reading phone-book entry %1"
    StepListMessage = 4829,    // "Reading stored message %1"
    StepClearPhone = 4830,     // "Clearing phone-book entry %1"
    StepDirectory = 4831,      // "Writing directory entry %1 of %2"
    StepReadBack = 4832,       // "Reading the configuration back"
    StepClock = 4833,          // "Setting the module clock"
    StepCounters = 4835,       // "Reading the minute counters"
    StepModuleStatus = 4836,   // "Checking the module"
    StepDeleteAll = 4837,      // "Deleting the stored messages"
    StepSimIdentity = 4839,    // "Reading the SIM identity"
};

} // namespace kiro
