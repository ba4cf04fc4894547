#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "vst/AudioEffectX.h"
#include "wrapper/MessageThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class VelmoAudioProcessor;

// The VST 2.4 wrapper around one audio processor: the host drives it through
// the effect record of AudioEffect; it drives the processor through the
// juce::AudioProcessor interface and reports the processor's changes back.
//
// Threads: processReplacing runs on the host's audio thread under the
// processor's callback lock, which only a change of channel layout also
// takes (the processor takes what resume prepares over itself); parameter
// calls run on any host thread without a lock; the editor opcodes run as GUI
// work on the host thread that calls them (MessageThread), which makes it
// JUCE's message thread, so the editor and its timers live there too.
// effEditGetRect does no GUI work. Host calls that GUI work makes are made
// once it is over, on the host thread that asked for it.
class VelmoVstWrapper : public AudioEffectX, private juce::AudioProcessorListener, private juce::ComponentListener
{
public:
    // Takes ownership of the processor (not null).
    VelmoVstWrapper(audioMasterCallback audioMaster, std::unique_ptr<juce::AudioProcessor> processor);
    ~VelmoVstWrapper() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    void open() override;
    void close() override;
    void suspend() override;
    void resume() override;

    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;

    VstInt32 getProgram() override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;

    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    bool canParameterBeAutomated(VstInt32 index) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput) override;
    bool setBypass(bool onOff) override;
    VstInt32 getGetTailSize() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    VstInt32 getPlugCategory() override;

    // How long a chunk handed to the host stays alive at least.
    static constexpr juce::uint32 chunkLifetimeMs = 2000;
    static constexpr int housekeepingIntervalMs = 250;

private:
    class HousekeepingTimer;

    // juce::AudioProcessorListener: called on the thread that made the change.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

    // juce::ComponentListener, for the editor (GUI work).
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;

    // The editor's rectangle, from the size last seen; any thread.
    bool editorGetRect(ERect** rect);
    // GUI work (MessageThread::runGuiWork).
    bool editorOpen(void* parentWindow);
    void editorClose();
    // Closes the editor when one is open; any host thread. False when it
    // could not, its thread not answering.
    bool closeEditor();
    void housekeeping();

    // Frees the chunks handed out more than chunkLifetimeMs ago (all of them
    // when all is set).
    void releaseChunks(bool all);

    bool isParameterIndex(VstInt32 index) const noexcept { return index >= 0 && index < numParams; }

    // The host's callback for calls that GUI work makes, which may be made
    // after GUI work is over and the instance closed on another thread: then
    // they do nothing, and touch nothing of the closed instance.
    struct HostLink
    {
        audioMasterCallback master;
        AEffect* effect;
        std::atomic<bool> open{true};

        VstIntPtr call(
            VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) const;
    };

    // Makes a host call through the link, deferred when GUI work makes it.
    template <typename Call>
    void toHost(Call&& call)
    {
        MessageThread::toHost([link = hostLink, call] { call(*link); });
    }

    // First member, so it goes last: JUCE's GUI outlives everything here.
    // Kept for ever when an editor had to be left open (see the destructor).
    std::unique_ptr<MessageThread::Reference> messageThreadReference;

    std::unique_ptr<juce::AudioProcessor> processor;
    // The same processor where it is Velmo's own, which reads the host's
    // inputs itself; else null.
    VelmoAudioProcessor* const velmoProcessor;

    // GUI work only.
    std::unique_ptr<juce::AudioProcessorEditor> editorComponent;
    std::unique_ptr<HousekeepingTimer> housekeepingTimer;

    // The editor's size, kept for effEditGetRect, and the rectangle handed out.
    std::atomic<int> editorWidth;
    std::atomic<int> editorHeight;
    std::mutex editorRectMutex;
    ERect editorRect{};

    std::shared_ptr<HostLink> hostLink;

    // Channel layout in use; written and read under the callback lock.
    int activeInputs = 2;
    int activeOutputs = 2;
    // Serialises the host threads that set the processor's rate, block size
    // and channel layout.
    std::mutex configurationMutex;
    juce::MidiBuffer midiBuffer;

    std::atomic<bool> prepared{false};
    std::atomic<bool> bypassed{false};
    std::atomic<bool> destructionBegun{false};
    std::atomic<bool> editorIsOpen{false};

    // Chunks handed to the host, oldest first. Moving a MemoryBlock keeps its
    // data where it is, so the host's pointers stay valid.
    struct HandedOutChunk
    {
        juce::MemoryBlock data;
        juce::uint32 timeMs;
    };

    std::mutex chunkMutex;
    std::vector<HandedOutChunk> handedOutChunks;

    JUCE_DECLARE_NON_COPYABLE(VelmoVstWrapper)
};
