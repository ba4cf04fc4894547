/*
 * Adapts one juce::AudioProcessor to the VST 2.4 effect interface. The host's dispatcher opcodes
 * reach AudioEffectX, which calls the overrides here; editor opcodes run as MessageThread GUI
 * work, audio runs in processReplacing, and state travels as chunks that stay alive in an
 * oldest-first list until releaseChunks frees them by age. The processor's listener callbacks and
 * the editor's resizes become host calls through toHost and the shared HostLink, which does
 * nothing once the destructor has marked it closed. When the editor's thread does not answer at
 * destruction, the editor, processor and JUCE's GUI are left in place rather than destroyed.
 */
#include "wrapper/VelmoVstWrapper.h"

#include "wrapper/VstText.h"
#include "wrapper/EditorParent.h"

#include "editor/EditorLayout.h"
#include "processor/VelmoAudioProcessor.h"
#include "resources/VelmoIdentity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

// The processor speaks the framework's index-based parameter interface.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

namespace
{
// Used by resume when the host reports no sample rate or block size.
constexpr double defaultSampleRate = 44100.0;
constexpr int defaultBlockSize = 1024;
// The most a host's announced block size makes the processor prepare
// for; beyond it the announcement is a host's mistake (2^31 frames would
// be gigabytes), and a longer block still works.
constexpr int maxPreparedBlockSize = 1 << 20;

// The plug-in category hosts are told: an audio effect.
constexpr VstInt32 plugCategoryEffect = 1;

// Linear search with strcmp; text must not be null, which canDo checks before calling.
bool textIsOneOf(const char* text, const char* const* list, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (std::strcmp(text, list[i]) == 0)
            return true;

    return false;
}

// Copies the host's inputs into the outputs. Any channel pointer may be
// shared between the two arrays (in-place processing, even crosswise), so
// when one is, the copy goes through a small stack buffer.
void copyInputsToOutputs(
    float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples) noexcept
{
    constexpr int maxChannels = 2;
    // At most two channels are copied; e.g. 1 input and 2 outputs give numCopied 1, so output 1 is
    // zero-filled.
    const int numCopied = std::min({numInputs, numOutputs, maxChannels});

    auto inputFor = [&](int ch) -> const float*
    { return (inputs != nullptr && ch < numCopied) ? inputs[ch] : nullptr; };

    // Set when an input is also a different output, e.g. inputs {A, B} and outputs {B, A}: a
    // direct copy of channel 0 would overwrite B before channel 1 reads it.
    bool crossAliased = false;

    for (int i = 0; i < numCopied; ++i)
        for (int o = 0; o < numOutputs; ++o)
            if (o != i && inputFor(i) != nullptr && inputFor(i) == outputs[o])
                crossAliased = true;

    if (!crossAliased)
    {
        for (int ch = 0; ch < numOutputs; ++ch)
        {
            const float* in = inputFor(ch);

            // When the input already is this output (in place), nothing needs copying.
            if (in == nullptr)
                std::fill(outputs[ch], outputs[ch] + numSamples, 0.0f);
            else if (in != outputs[ch])
                std::memcpy(outputs[ch], in, sizeof(float) * static_cast<std::size_t>(numSamples));
        }

        return;
    }

    // 2 channels of 256 floats, 2 KiB on the stack; 600 samples go through in pieces of 256, 256
    // and 88.
    constexpr int chunk = 256;
    float scratch[maxChannels][chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min(chunk, numSamples - start);

        // Every input of a piece is read into scratch before any output is written, so crosswise
        // aliasing cannot clobber a channel still to be read.
        for (int ch = 0; ch < numCopied; ++ch)
        {
            if (const float* in = inputFor(ch))
                std::memcpy(scratch[ch], in + start, sizeof(float) * static_cast<std::size_t>(n));
            else
                std::fill(scratch[ch], scratch[ch] + n, 0.0f);
        }

        for (int ch = 0; ch < numOutputs; ++ch)
        {
            if (ch < numCopied)
                std::memcpy(outputs[ch] + start, scratch[ch], sizeof(float) * static_cast<std::size_t>(n));
            else
                std::fill(outputs[ch] + start, outputs[ch] + start + n, 0.0f);
        }
    }
}
}

//==============================================================================
class VelmoVstWrapper::HousekeepingTimer : public juce::Timer
{
public:
    explicit HousekeepingTimer(VelmoVstWrapper& w) : owner(w) {}
    // Stopping first means no callback reaches the wrapper while it is being destroyed.
    ~HousekeepingTimer() override { stopTimer(); }

    void timerCallback() override { owner.housekeeping(); }

private:
    VelmoVstWrapper& owner;
};

//==============================================================================
VstIntPtr VelmoVstWrapper::HostLink::call(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const
{
    // Returns 0 without calling the host when there is no callback or the destructor has already
    // cleared open.
    if (master == nullptr || !open.load())
        return 0;
    return master(effect, opcode, index, value, ptr, opt);
}

//==============================================================================
VelmoVstWrapper::VelmoVstWrapper(audioMasterCallback master, std::unique_ptr<juce::AudioProcessor> p)
    : AudioEffectX(master, p->getNumPrograms(), p->getNumParameters()),
      messageThreadReference(std::make_unique<MessageThread::Reference>()),
      processor(std::move(p)),
      velmoProcessor(dynamic_cast<VelmoAudioProcessor*>(processor.get())),
      editorWidth(EditorLayout::width),
      editorHeight(EditorLayout::height),
      hostLink(std::make_shared<HostLink>())
{
    // The link keeps its own copy of the callback and effect record, so deferred calls never need
    // this wrapper.
    hostLink->master = master;
    hostLink->effect = getAeffect();
    cEffect.version = VelmoIdentity::versionCode;
    setUniqueID(VelmoIdentity::uniqueId);
    setNumInputs(2);
    setNumOutputs(2);
    isSynth(false);
    setFlag(effFlagsHasEditor, true);
    canProcessReplacing(true);
    // A tail length of zero or less tells the host the effect has no tail.
    noTail(processor->getTailLengthSeconds() <= 0.0);
    setInitialDelay(processor->getLatencySamples());
    programsAreChunks(true);

    // The processor starts with the default 2-in, 2-out layout at the base class's current rate
    // and block size.
    processor->setPlayConfigDetails(activeInputs, activeOutputs, getSampleRate(), getBlockSize());
    processor->addListener(this);
}

VelmoVstWrapper::~VelmoVstWrapper()
{
    // Set first: dispatcher and audioProcessorChanged return at once from now on, and pending
    // deferred host calls do nothing.
    destructionBegun.store(true);
    hostLink->open.store(false);

    bool editorClosed = false;
    try
    {
        // False only when GUI work could not run in time; an exception is treated the same.
        editorClosed = closeEditor();
    }
    catch (...)
    {
    }

    processor->removeListener(this);
    // Frees every chunk, whatever its age; the host must not hold one past destruction.
    releaseChunks(true);

    if (!editorClosed)
    {
        // The editor lives on a thread that did not answer (Windows): its
        // windows are that thread's to destroy. It is left as it is, with the
        // processor it shows and JUCE's GUI, rather than destroyed under it.
        if (housekeepingTimer != nullptr)
            housekeepingTimer->stopTimer();
        (void) housekeepingTimer.release();
        (void) editorComponent.release();
        (void) processor.release();
        (void) messageThreadReference.release();
        return;
    }

    // Beside GUI work: no message for the processor is being handled meanwhile.
    MessageThread::runBesideGui([this] { processor.reset(); });
}

//==============================================================================
VstIntPtr VelmoVstWrapper::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Once destruction has begun every opcode returns 0 without touching the instance.
    if (destructionBegun.load())
        return 0;

    try
    {
        switch (opcode)
        {
            case effEditGetRect:
                // Runs on the calling thread without GUI work; it reads only the atomic size.
                return ptr != nullptr && editorGetRect(static_cast<ERect**>(ptr)) ? 1 : 0;

            case effEditOpen:
            {
                bool ok = false;
                // If the GUI work never ran, ok stays false and the host is told the editor did
                // not open.
                MessageThread::runGuiWork([&] { ok = editorOpen(ptr); });
                return ok ? 1 : 0;
            }

            case effEditClose:
                closeEditor();
                return 0;

            case effEditIdle:
                // Idle calls also free chunks that have outlived chunkLifetimeMs.
                releaseChunks(false);
                MessageThread::dispatchPending();
                return 0;

            default:
                return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
        }
    }
    catch (...)
    {
        // No exception crosses into the host; a failed opcode reports 0.
        return 0;
    }
}

//==============================================================================
void VelmoVstWrapper::open()
{
    // The host learns whether an editor exists only once the processor can say so.
    setFlag(effFlagsHasEditor, processor->hasEditor());
}

void VelmoVstWrapper::close()
{
    closeEditor();
}

bool VelmoVstWrapper::closeEditor()
{
    // True at once when no editor is open; otherwise as runGuiWork reports, false on timeout.
    return !editorIsOpen.load() || MessageThread::runGuiWork([this] { editorClose(); });
}

void VelmoVstWrapper::suspend()
{
    // Cleared before releasing, so a block arriving after suspend prepares again through resume.
    prepared.store(false);
    processor->releaseResources();
}

void VelmoVstWrapper::resume()
{
    double rate = getSampleRate();
    // The negated test also catches NaN, so a rate of 0 or NaN becomes 44100.
    if (!(rate > 0.0))
        rate = defaultSampleRate;

    int samplesPerBlock = getBlockSize();
    if (samplesPerBlock <= 0)
        samplesPerBlock = defaultBlockSize;

    // A host announcing 2^31 - 1 frames gets 1048576 prepared; longer blocks still run.
    samplesPerBlock = std::min(samplesPerBlock, maxPreparedBlockSize);

    processor->setNonRealtime(getCurrentProcessLevel() == kVstProcessLevelOffline);

    {
        // Blocks do not read the rate and block size: the audio thread is
        // not kept waiting for them.
        const std::lock_guard<std::mutex> lock(configurationMutex);
        processor->setRateAndBufferSizeDetails(rate, samplesPerBlock);
    }

    // Hands what it builds to the next block.
    processor->prepareToPlay(rate, samplesPerBlock);
    // Set only after prepareToPlay has finished, so processReplacing never sees a half-prepared
    // processor as ready.
    prepared.store(true);

    // prepareToPlay may change the latency, so the host's delay is refreshed afterwards.
    setInitialDelay(processor->getLatencySamples());
    AudioEffectX::resume();
}

void VelmoVstWrapper::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    // Null outputs or an empty block leave everything untouched.
    if (outputs == nullptr || sampleFrames <= 0)
        return;

    try
    {
        // Hosts that send audio without resume get the processor prepared here, on the audio
        // thread.
        if (!prepared.load())
            resume();

        processor->setNonRealtime(getCurrentProcessLevel() == kVstProcessLevelOffline);

        // setSpeakerArrangement takes the same lock, so the channel layout cannot change during a
        // block.
        const juce::ScopedLock sl(processor->getCallbackLock());

        const int numOutputs = activeOutputs;

        // A missing output channel aborts the block with nothing written.
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] == nullptr)
                return;

        const bool softBypass = bypassed.load(std::memory_order_relaxed);
        // Velmo's own processor reads the inputs and writes the outputs itself, only in unbypassed
        // stereo; when processApart returns false the general path below runs.
        if (!softBypass && velmoProcessor != nullptr && inputs != nullptr && activeInputs == 2 && numOutputs == 2 &&
            velmoProcessor->processApart(inputs, outputs, sampleFrames))
            return;

        // The processor works in place on the outputs, so they first receive the input.
        copyInputsToOutputs(inputs, activeInputs, outputs, numOutputs, sampleFrames);

        // Refers to the host's output channels: nothing is allocated.
        juce::AudioBuffer<float> buffer(outputs, numOutputs, sampleFrames);
        // Cleared every block: no MIDI is taken from the host, which canDo refuses.
        midiBuffer.clear();

        if (softBypass)
            processor->processBlockBypassed(buffer, midiBuffer);
        else
            processor->processBlock(buffer, midiBuffer);
    }
    catch (...)
    {
        // The outputs keep the copied input.
    }
}

//==============================================================================
void VelmoVstWrapper::setParameter(VstInt32 index, float value)
{
    // Out-of-range indices from the host are ignored rather than passed on.
    if (!isParameterIndex(index))
        return;

    try
    {
        processor->setParameter(index, value);
    }
    catch (...)
    {
    }
}

float VelmoVstWrapper::getParameter(VstInt32 index)
{
    return isParameterIndex(index) ? processor->getParameter(index) : 0.0f;
}

VstInt32 VelmoVstWrapper::getProgram()
{
    return numPrograms > 0 ? processor->getCurrentProgram() : 0;
}

void VelmoVstWrapper::setProgram(VstInt32 program)
{
    // Out-of-range programs are ignored; curProgram is the base class's record of the current one.
    if (program < 0 || program >= numPrograms)
        return;

    curProgram = program;
    processor->setCurrentProgram(program);
}

void VelmoVstWrapper::setProgramName(char* name)
{
    // Reads at most kVstMaxProgNameLen characters of the host's buffer.
    if (numPrograms > 0 && name != nullptr)
        processor->changeProgramName(processor->getCurrentProgram(), VstText::read(name, kVstMaxProgNameLen));
}

void VelmoVstWrapper::getProgramName(char* name)
{
    // An empty name is written when the processor has no programs.
    VstText::copy(name, numPrograms > 0 ? processor->getProgramName(processor->getCurrentProgram()) : juce::String(),
        kVstMaxProgNameLen);
}

void VelmoVstWrapper::getParameterDisplay(VstInt32 index, char* text)
{
    VstText::copy(
        text, isParameterIndex(index) ? processor->getParameterText(index) : juce::String(), kVstMaxParamStrLen);
}

void VelmoVstWrapper::getParameterName(VstInt32 index, char* text)
{
    VstText::copy(
        text, isParameterIndex(index) ? processor->getParameterName(index) : juce::String(), kVstMaxParamStrLen);
}

//==============================================================================
VstInt32 VelmoVstWrapper::getChunk(void** data, bool isPreset)
{
    if (data == nullptr)
        return 0;

    *data = nullptr;
    // Expired chunks are freed before a new one is added, so the list does not grow with repeated
    // saves.
    releaseChunks(false);

    juce::MemoryBlock block;

    if (isPreset)
        processor->getCurrentProgramStateInformation(block);
    else
        processor->getStateInformation(block);

    // An empty state, or one too large for the VstInt32 result, returns 0 with *data left null.
    if (block.getSize() == 0 || block.getSize() > static_cast<std::size_t>(std::numeric_limits<VstInt32>::max()))
        return 0;

    const std::lock_guard<std::mutex> lock(chunkMutex);
    // The time stamp starts the chunk's minimum lifetime.
    handedOutChunks.push_back({std::move(block), juce::Time::getMillisecondCounter()});

    // The host's pointer refers into this block, which stays valid until releaseChunks removes it.
    auto& handedOut = handedOutChunks.back().data;
    *data = handedOut.getData();
    return static_cast<VstInt32>(handedOut.getSize());
}

VstInt32 VelmoVstWrapper::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    // A null or empty chunk is ignored.
    if (data == nullptr || byteSize <= 0)
        return 0;

    if (isPreset)
        processor->setCurrentProgramStateInformation(data, byteSize);
    else
        processor->setStateInformation(data, byteSize);

    return 0;
}

void VelmoVstWrapper::releaseChunks(bool all)
{
    // Expired blocks move here and are freed when this goes out of scope, after chunkMutex is
    // released.
    std::vector<HandedOutChunk> expired;

    {
        const std::lock_guard<std::mutex> lock(chunkMutex);
        const auto now = juce::Time::getMillisecondCounter();
        // The list is oldest first, so everything before the first young chunk is expired; ages
        // 3000, 2500 and 100 ms free the first two. Unsigned subtraction survives the counter
        // wrapping: now 5 and timeMs 0xFFFFFFF0 give an age of 21. With all set nothing is young.
        auto firstKept = std::find_if(handedOutChunks.begin(), handedOutChunks.end(),
            [&](const HandedOutChunk& c) { return !all && now - c.timeMs < chunkLifetimeMs; });

        std::move(handedOutChunks.begin(), firstKept, std::back_inserter(expired));
        handedOutChunks.erase(handedOutChunks.begin(), firstKept);
    }
}

//==============================================================================
bool VelmoVstWrapper::canParameterBeAutomated(VstInt32 index)
{
    return isParameterIndex(index) && processor->isParameterAutomatable(index);
}

bool VelmoVstWrapper::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    // Indexed names may be asked for any program, not just the current one.
    if (text == nullptr || index < 0 || index >= numPrograms)
        return false;

    VstText::copy(text, processor->getProgramName(index), kVstMaxProgNameLen);
    return true;
}

// The pin-properties record is not part of this system's interface
// definitions, so nothing is written into it.
bool VelmoVstWrapper::getInputProperties(VstInt32, VstPinProperties*)
{
    return false;
}
bool VelmoVstWrapper::getOutputProperties(VstInt32, VstPinProperties*)
{
    return false;
}

bool VelmoVstWrapper::setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput)
{
    if (pluginInput == nullptr || pluginOutput == nullptr)
        return false;

    const int numIns = pluginInput->numChannels;
    const int numOuts = pluginOutput->numChannels;

    // Only mono to mono and stereo to stereo are accepted; 1 in and 2 out is refused.
    if (!((numIns == 1 && numOuts == 1) || (numIns == 2 && numOuts == 2)))
        return false;

    // Blocks read the channel layout; hosts change it while the plug-in is off.
    const std::lock_guard<std::mutex> configuration(configurationMutex);
    // The callback lock keeps a block from running with a half-changed layout.
    const juce::ScopedLock sl(processor->getCallbackLock());

    processor->setPlayConfigDetails(numIns, numOuts, processor->getSampleRate(), processor->getBlockSize());

    // The processor may not take the layout it was given; then the previous one is restored and
    // the host is refused.
    if (processor->getTotalNumInputChannels() != numIns || processor->getTotalNumOutputChannels() != numOuts)
    {
        processor->setPlayConfigDetails(
            activeInputs, activeOutputs, processor->getSampleRate(), processor->getBlockSize());
        return false;
    }

    // The wrapper's own counts change only after the processor has accepted the layout.
    activeInputs = numIns;
    activeOutputs = numOuts;
    setNumInputs(numIns);
    setNumOutputs(numOuts);
    return true;
}

bool VelmoVstWrapper::setBypass(bool onOff)
{
    // Read once per block by processReplacing; no lock is needed.
    bypassed.store(onOff);
    return true;
}

VstInt32 VelmoVstWrapper::getGetTailSize()
{
    // E.g. 1.5 s of tail at 48000 Hz is 72000 samples.
    const double samples = processor->getTailLengthSeconds() * getSampleRate();

    if (!(samples > 0.0)) // no tail, or a sample rate that gives no number
        return 0;

    // Rounded and clamped so a huge tail cannot overflow VstInt32.
    return static_cast<VstInt32>(juce::jlimit(0.0, (double) std::numeric_limits<VstInt32>::max(), std::round(samples)));
}

bool VelmoVstWrapper::getEffectName(char* name)
{
    VstText::copy(name, VelmoIdentity::name, kVstMaxEffectNameLen);
    return true;
}

bool VelmoVstWrapper::getVendorString(char* text)
{
    VstText::copy(text, VelmoIdentity::vendor, kVstMaxVendorStrLen);
    return true;
}

bool VelmoVstWrapper::getProductString(char* text)
{
    VstText::copy(text, VelmoIdentity::name, kVstMaxProductStrLen);
    return true;
}

VstInt32 VelmoVstWrapper::getVendorVersion()
{
    return VelmoIdentity::versionCode;
}

VstInt32 VelmoVstWrapper::canDo(char* text)
{
    if (text == nullptr)
        return 0;

    // Refused strings answer -1, offered ones 1, and any other 0, meaning unknown.
    static const char* const refused[] = {"sendVstEvents", "sendVstMidiEvent", "sendVstMidiEvents", "receiveVstEvents",
        "receiveVstMidiEvent", "receiveVstMidiEvents", "openCloseAnyThread"};
    static const char* const offered[] = {"receiveVstTimeInfo", "conformsToWindowRules", "bypass"};

    if (textIsOneOf(text, refused, std::size(refused)))
        return -1;

    if (textIsOneOf(text, offered, std::size(offered)))
        return 1;

    return 0;
}

VstInt32 VelmoVstWrapper::getPlugCategory()
{
    return plugCategoryEffect;
}

//==============================================================================
void VelmoVstWrapper::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value)
{
    // Goes through toHost, so a change made during GUI work reaches the host after that work is
    // over.
    toHost([index, value](const HostLink& host) { host.call(audioMasterAutomate, index, 0, nullptr, value); });
}

void VelmoVstWrapper::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    if (destructionBegun.load())
        return;

    // Latency is re-read on every change so the host's delay stays current.
    setInitialDelay(processor->getLatencySamples());

    const bool latency = details.latencyChanged;
    // Latency changes ask the host to re-query I/O; program, parameter info or state changes ask
    // it to redraw.
    const bool display = details.parameterInfoChanged || details.programChanged || details.nonParameterStateChanged;
    toHost(
        [latency, display](const HostLink& host)
        {
            if (latency)
                host.call(audioMasterIOChanged);
            if (display)
                host.call(audioMasterUpdateDisplay);
        });
}

void VelmoVstWrapper::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    toHost([index](const HostLink& host) { host.call(audioMasterBeginEdit, index); });
}

void VelmoVstWrapper::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    toHost([index](const HostLink& host) { host.call(audioMasterEndEdit, index); });
}

//==============================================================================
bool VelmoVstWrapper::editorGetRect(ERect** rect)
{
    if (rect == nullptr || !processor->hasEditor())
        return false;

    // The host receives a pointer to this one shared rectangle, so writes to it are serialised.
    const std::lock_guard<std::mutex> lock(editorRectMutex);
    editorRect.top = 0;
    editorRect.left = 0;
    // Sizes are clamped to VstInt16; a width of 40000 is reported as 32767.
    editorRect.bottom = static_cast<VstInt16>(juce::jlimit(0, 32767, editorHeight.load()));
    editorRect.right = static_cast<VstInt16>(juce::jlimit(0, 32767, editorWidth.load()));
    *rect = &editorRect;
    return true;
}

bool VelmoVstWrapper::editorOpen(void* parentWindow)
{
    // Closes any editor already open, so a second effEditOpen replaces it.
    editorClose();

    bool ok = false;

    try
    {
        if (processor->hasEditor() && canAttachEditorTo(parentWindow))
        {
            editorComponent.reset(processor->createEditorIfNeeded());

            if (editorComponent != nullptr)
            {
                editorComponent->addComponentListener(this);
                // The editor's images cover all of it. An opaque window is an
                // ordinary child window on Windows; JUCE would draw a
                // non-opaque one as a layered window placed relative to the
                // screen instead of the host's window.
                editorComponent->setOpaque(true);
                editorComponent->setVisible(true);
                editorComponent->addToDesktop(0, parentWindow);
                // Success needs a native peer attached to the host's window.
                ok = editorComponent->getPeer() != nullptr;
            }
        }
    }
    catch (...)
    {
        ok = false;
    }

    if (!ok)
    {
        // On failure everything is torn down and the host is told there is no editor.
        editorClose();
        setFlag(effFlagsHasEditor, false);
        return false;
    }

    setFlag(effFlagsHasEditor, true);
    // Stored for effEditGetRect, which may run on another thread.
    editorWidth.store(editorComponent->getWidth());
    editorHeight.store(editorComponent->getHeight());

    // The timer runs housekeeping every housekeepingIntervalMs while the editor is open.
    housekeepingTimer = std::make_unique<HousekeepingTimer>(*this);
    housekeepingTimer->startTimer(housekeepingIntervalMs);
    // editorOpened is paired with the editorClosed that editorClose calls when it swaps this flag
    // back.
    editorIsOpen.store(true);
    MessageThread::editorOpened();
    return true;
}

void VelmoVstWrapper::editorClose()
{
    // The exchange makes sure editorClosed is called once per opened editor, however often
    // editorClose runs.
    if (editorIsOpen.exchange(false))
        MessageThread::editorClosed();

    // The timer goes before the editor so no housekeeping runs during teardown.
    housekeepingTimer.reset();

    if (editorComponent != nullptr)
    {
        editorComponent->removeComponentListener(this);
        // Detached from the host's window before the component is destroyed.
        editorComponent->removeFromDesktop();
        editorComponent.reset();
    }
}

void VelmoVstWrapper::housekeeping()
{
    // Also frees expired chunks and gives the host an idle call while the editor is open.
    releaseChunks(false);
    toHost([](const HostLink& host) { host.call(audioMasterIdle); });
}

void VelmoVstWrapper::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    // Only resizes of the current editor are passed to the host.
    if (!wasResized || &component != editorComponent.get())
        return;

    const int width = component.getWidth();
    const int height = component.getHeight();
    editorWidth.store(width);
    editorHeight.store(height);

    toHost(
        [width, height](const HostLink& host)
        {
            // A writable array, as audioMasterCanDo takes a void pointer; the window is resized
            // only when the host says it can.
            char sizeWindowText[] = "sizeWindow";
            if (host.call(audioMasterCanDo, 0, 0, sizeWindowText) != 0)
                host.call(audioMasterSizeWindow, width, height);
        });
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
