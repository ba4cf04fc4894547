/*
 * Checks block processing against ReferenceChain, which rebuilds the processor's stages from the
 * signal-processing parts: drive gain, shelf filter, mid/side width, optional compressor, output
 * gain and level follower. Outputs must match sample for sample, with exact float equality. The
 * local helpers prepare a processor with a given channel layout and run each block under its
 * callback lock with an empty MIDI buffer. Further tests cover how a prepare or a Color change
 * made between or outside blocks reaches the next block, the two bypass paths, empty blocks, and
 * channel layouts other than two in and two out.
 */
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/CompressorState.h"

#include <iterator>
#include <limits>
#include <thread>

using namespace ProcessorTest;

namespace
{
using ShelfFilter = ShelfFilterHolder::ShelfFilter;

// The play configuration is set before prepareToPlay, so the prepare and every later block see
// these channel counts and this rate.
void prepare(VelmoAudioProcessor& p, int ins, int outs, double sampleRate, int blockSize)
{
    p.setPlayConfigDetails(ins, outs, sampleRate, blockSize);
    p.prepareToPlay(sampleRate, blockSize);
}

void process(VelmoAudioProcessor& p, juce::AudioSampleBuffer& buffer)
{
    juce::MidiBuffer midi;
    // Holds the processor's callback lock across processBlock, as a host call would, so each block
    // runs apart from any other call that takes the same lock.
    const juce::ScopedLock sl(p.getCallbackLock());
    p.processBlock(buffer, midi);
}

// Enables the compressor at the given rate, resets its running state, then applies settings 0 to 8
// in index order. The values are, in order, the ones the first prepare test reads from a prepared
// processor's compressor: threshold, ratio, makeup, attack, release, auto makeup, knee, unlinked
// and peak clip.
void prepareCompressor(Compressor& c, double sampleRate)
{
    c.sampleRate = sampleRate;
    c.enabled = true;
    c.resetState();
    const std::int32_t settings[9] = {-1, 15, 0, 5, 50, 0, 0, 1, 1};
    for (int s = 0; s < 9; ++s)
        c.applySetting((CompressorSetting) s, settings[s]);
}

// The chain rebuilt from the signal-processing parts, stage by stage.
struct ReferenceChain
{
    // The filter's parameter list is sample rate, 1.0, centre, width and gain, followed by three
    // zeros. The meter's coefficients are derived from the rate, so the rate must be set before
    // updateCoefficients runs.
    ReferenceChain(double sampleRate, double centre, double width, double gainDb)
    {
        filter->assignParams({sampleRate, 1.0, centre, width, gainDb, 0.0, 0.0, 0.0});
        prepareCompressor(compressor, sampleRate);
        meter.sampleRate = (float) sampleRate;
        meter.updateCoefficients();
    }

    // Works in place on n samples per channel, in the stage order the processor is held to. Worked
    // example for the mid/side step: l = 0.2 and r = 0.6 give mid 0.4. With width 0.5 the side is
    // 0.2, so the output is 0.2 and 0.6, the input unchanged. With width 0 the side is 0, so both
    // channels come out as 0.4.
    void run(float* l, float* r, int n, float drive, float width, float out, bool compress)
    {
        for (int i = 0; i < n; ++i)
        {
            l[i] *= drive;
            r[i] *= drive;
        }

        float* channels[2] = {l, r};
        filter->processChannels(n, channels);

        for (int i = 0; i < n; ++i)
        {
            // The sum is widened to double before it is halved and cast back. The byte-for-byte
            // comparisons require this exact rounding.
            const float mid = (float) ((double) (l[i] + r[i]) * 0.5);
            const float side = (r[i] - l[i]) * width;
            l[i] = mid - side;
            r[i] = mid + side;
        }

        // An empty block skips the compressor, leaving its state and numSamples as they were.
        // numSamples is set before each call because compressBlock is passed only the two channel
        // pointers.
        if (compress && n > 0)
        {
            compressor.numSamples = n;
            compressor.compressBlock(l, r);
        }

        for (int i = 0; i < n; ++i)
        {
            l[i] *= out;
            r[i] *= out;
            meter.followSample(l[i], r[i]);
        }
    }

    // These members are kept across run calls, so filter glide, compressor envelope and meter
    // levels carry from block to block, as the processor's own state does.
    std::unique_ptr<ShelfFilter> filter = std::make_unique<ShelfFilter>();
    Compressor compressor;
    MeterEnvelope meter;
};

// ASSERT_EQ stops at the first differing sample and reports its channel and index. Only a's length
// is walked, so b must hold at least as many samples.
void expectSameSamples(const juce::AudioSampleBuffer& a, const juce::AudioSampleBuffer& b, int channels)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << "channel " << ch << " sample " << i;
}
}

TEST(ProcessorPrepare, SetsUpFollowerFilterAndCompressor)
{
    VelmoAudioProcessor p;
    // The levels are set before the prepare so the test can show that preparing keeps them.
    p.meter.levelL = 0.4f;
    p.meter.levelR = 0.3f;
    prepare(p, 2, 2, 48000.0, 512);
    takeOver(p);

    MeterEnvelope meter48k;
    meter48k.sampleRate = 48000.0f;
    meter48k.updateCoefficients();
    EXPECT_EQ(p.meter.sampleRate, 48000.0f);
    EXPECT_EQ(p.meter.attackCoef, meter48k.attackCoef);
    EXPECT_EQ(p.meter.releaseCoef, meter48k.releaseCoef);
    EXPECT_EQ(p.meter.levelL.load(), 0.4f);
    EXPECT_EQ(p.meter.levelR.load(), 0.3f);

    ASSERT_NE(p.shelf.shelfFilter, nullptr);
    // These are the rate, 1, and the centre and width floors of 80 with a gain of 0, which is the
    // shelf for Color 0.
    const double expected[5] = {48000, 1, 80, 80, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p.shelf.shelfParams[(size_t) i], expected[i]);

    const auto& c = p.compressor;
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.sampleRate, 48000.0);
    EXPECT_EQ(c.thresholdDb, -1);
    EXPECT_EQ(c.ratio, 15);
    EXPECT_EQ(c.makeupDb, 0);
    EXPECT_EQ(c.attackTimeMs, 5);
    EXPECT_EQ(c.releaseTimeMs, 50);
    EXPECT_EQ(c.autoMakeup, 0);
    EXPECT_EQ(c.kneePercent, 0);
    EXPECT_EQ(c.unlinked, 1);
    EXPECT_EQ(c.peakClip, 1);
    EXPECT_EQ(c.holdLength, 600);
}

TEST(ProcessorPrepare, EachPrepareReplacesTheFilterAndResetsTheCompressor)
{
    VelmoAudioProcessor p;
    prepare(p, 2, 2, 44100.0, 256);

    juce::AudioSampleBuffer buffer(2, 256);
    fillSignal(buffer, 0, 0.9f, 0.9f);
    // Punch 0.5 with a loud 0.9 signal moves the compressor envelope, so the later reset has state
    // to clear.
    p.setParameter(VelmoAudioProcessor::punchParam, 0.5f);
    process(p, buffer);
    ASSERT_NE(p.compressor.envelopeL, 0.0f);

    bool firstDeleted = false;
    // firstDeleted records whether the filter installed here has been deleted. It lets the test
    // say which call frees the replaced filter.
    installSpy(p, &firstDeleted);
    p.prepareToPlay(44100.0, 256);
    takeOver(p);

    EXPECT_EQ(dynamic_cast<ShelfFilter*>(p.shelf.shelfFilter.get()) != nullptr, true);
    EXPECT_EQ(p.compressor.envelopeL, 0.0f);
    EXPECT_EQ(p.compressor.prevGainL, 1.0f);
    // The derived values belong to the parameters, not to preparing.
    EXPECT_EQ(p.driveGain.load(), dbToGain(32.0f));

    // The block that replaced the old filter did not delete it; a call off
    // the audio thread does.
    EXPECT_FALSE(firstDeleted);
    p.releaseResources();
    EXPECT_TRUE(firstDeleted);
}

// The decided point: a Color set before the first prepare sounds after it,
// as the new filter's first parameters (no glide).
TEST(ProcessorPrepare, ColorSetBeforePrepareSoundsFromTheFirstBlock)
{
    struct Case
    {
        const char* how;
        float color;
        double centre, width, gain;
    };
    // Expected values are Color times 16500 for the centre, times 6000 for the width and times 24
    // for the gain, each computed in float. Color 0.7 gives 11550, 4200 and 16.8. At 0.001 the
    // products 16.5, 6 and 0.024 rise to the floors 80, 80 and 1. Exactly 0 keeps the gain at 0
    // rather than 1.
    const Case cases[] = {{"setParameter", 0.7f, 0.7f * 16500.0f, 0.7f * 6000.0f, 0.7f * 24.0f},
        {"state chunk", 0.7f, 0.7f * 16500.0f, 0.7f * 6000.0f, 0.7f * 24.0f},
        {"setParameter", 0.001f, 80.0, 80.0, 1.0}, // the floors, as applyColorToShelf
        {"setParameter", 0.0f, 80.0, 80.0, 0.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        VelmoAudioProcessor p;

        if (juce::String(c.how) == "state chunk")
        {
            VelmoAudioProcessor saved;
            saved.setParameter(VelmoAudioProcessor::colorParam, c.color);
            juce::MemoryBlock chunk;
            saved.getStateInformation(chunk);
            p.setStateInformation(chunk.getData(), (int) chunk.getSize());
        }
        else
        {
            p.setParameter(VelmoAudioProcessor::colorParam, c.color);
        }

        // With the compressor bypassed, the reference runs with compress false and only the filter
        // decides the output.
        p.compressorBypassed = true;
        prepare(p, 2, 2, 44100.0, 512);

        ReferenceChain ref(44100.0, c.centre, c.width, c.gain);
        juce::AudioSampleBuffer buffer(2, 512), expected(2, 512);
        fillSignal(buffer, 0);
        expected.makeCopyOf(buffer);
        process(p, buffer);
        // At default Gain and Punch the processor must act as drive 1, width 0 and out 1, so both
        // channels carry the filtered mid.
        ref.run(expected.getWritePointer(0), expected.getWritePointer(1), 512, 1.0f, 0.0f, 1.0f, false);

        EXPECT_EQ(p.shelf.shelfParams[0], 44100.0);
        EXPECT_EQ(p.shelf.shelfParams[1], 1.0);
        EXPECT_EQ(p.shelf.shelfParams[2], c.centre);
        EXPECT_EQ(p.shelf.shelfParams[3], c.width);
        EXPECT_EQ(p.shelf.shelfParams[4], c.gain);
        expectSameSamples(buffer, expected, 2);
    }
}

// Color set between blocks, as the audio thread sets it between a host's
// sub-blocks: the next sub-block sounds as a filter that was given every
// change in turn (gain, centre, bandwidth each), so that several changes
// leave one glide toward the last, restarted from where the filter was.
// Compared byte for byte with the filter given the changes directly.
TEST(ProcessorHandOff, ColorChangesSoundFromTheNextBlock)
{
    // Sub-blocks of 64 are shorter than the 512 announced at prepare, as a host may deliver.
    constexpr int subBlock = 64;
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    struct Change
    {
        int before; // the sub-block
        std::vector<float> colors;
    };
    // Each entry lists the Colors set, in order, before the sub-block whose index is `before`.
    // Entries must stay sorted by that index for the single pointer walk below. Sub-block 3 gets
    // three changes in a row, and sub-block 7 starts with a NaN.
    const Change changes[] = {{2, {0.5f}}, {3, {0.2f, 0.9f, 0.25f}}, {7, {notANumber, 0.7f}}, {30, {1.0f, 0.1f}}};

    VelmoAudioProcessor p;
    prepare(p, 2, 2, 44100.0, 512);
    p.compressorBypassed = true;
    ReferenceChain ref(44100.0, 80.0, 80.0, 0.0);
    // v starts as the prepared parameters and is changed in place, so each assignParams carries
    // every earlier change forward.
    Dsp::ParamValues v{44100.0, 1.0, 80.0, 80.0, 0.0, 0.0, 0.0, 0.0};

    const Change* next = changes;
    for (int k = 0; k < 48; ++k)
    {
        // Applies every entry due before sub-block k. Because the array is sorted, `next` only
        // moves forward.
        for (; next != std::end(changes) && next->before == k; ++next)
            for (float color : next->colors)
            {
                p.setParameter(VelmoAudioProcessor::colorParam, color);
                // Gain, centre and width are assigned one at a time, with floors of 1, 80 and 80.
                // They pass through the processor's own mappers, so the reference follows whatever
                // those return.
                v[4] = std::max(p.colorGainMapper.mapValue(color), 1.0f);
                ref.filter->assignParams(v);
                v[2] = std::max(p.colorFreqMapper.mapValue(color), 80.0f);
                ref.filter->assignParams(v);
                v[3] = std::max(p.colorWidthMapper.mapValue(color), 80.0f);
                ref.filter->assignParams(v);
            }

        juce::AudioSampleBuffer buffer(2, subBlock), expected(2, subBlock);
        fillSignal(buffer, k * subBlock);
        expected.makeCopyOf(buffer);
        process(p, buffer);
        ref.run(expected.getWritePointer(0), expected.getWritePointer(1), subBlock, 1.0f, 0.0f, 1.0f, false);
        SCOPED_TRACE(testing::Message() << "sub-block " << k);
        expectSameSamples(buffer, expected, 2);
    }
}

// A prepare from another thread, while blocks run, changes nothing a block
// runs on until the next block, which takes over the last prepare whole:
// then it sounds as a processor prepared only at that rate, and a Color set
// after the prepare glides from there.
TEST(ProcessorHandOff, APrepareFromAnotherThreadIsTakenOverByTheNextBlock)
{
    // Both processors get identical parameters. fresh later shows what p must sound like once it
    // takes over the last prepare.
    VelmoAudioProcessor p, fresh;
    for (auto* q : {&p, &fresh})
    {
        q->setParameter(VelmoAudioProcessor::punchParam, 0.5f);
        q->setParameter(VelmoAudioProcessor::colorParam, 0.4f);
    }
    prepare(p, 2, 2, 44100.0, 256);
    for (int k = 0; k < 3; ++k)
    {
        juce::AudioSampleBuffer buffer(2, 256);
        fillSignal(buffer, k * 256, 0.9f, 0.8f);
        process(p, buffer);
    }
    const Compressor before = p.compressor;

    // The thread is joined before any check, so all its writes are done, yet no block has run
    // since.
    std::thread host(
        [&]
        {
            p.prepareToPlay(48000.0, 256);
            p.prepareToPlay(96000.0, 256);
            p.setParameter(VelmoAudioProcessor::colorParam, 0.9f);
        });
    host.join();

    // The meter rate, the shelf rate and the compressor's signal state are still those from before
    // the two prepares.
    EXPECT_EQ(p.meter.sampleRate, 44100.0f);
    EXPECT_EQ(p.shelf.shelfParams[0], 44100.0);
    EXPECT_TRUE(testsupport::sameSignalState(p.compressor, before));

    // fresh is prepared only at 96000 and then given Color 0.9. Equal output from p shows the
    // 48000 prepare and p's earlier 44100 state leave no trace.
    prepare(fresh, 2, 2, 96000.0, 256);
    fresh.setParameter(VelmoAudioProcessor::colorParam, 0.9f);
    for (int k = 0; k < 8; ++k)
    {
        juce::AudioSampleBuffer buffer(2, 256), expected(2, 256);
        fillSignal(buffer, k * 256, 0.9f, 0.8f);
        expected.makeCopyOf(buffer);
        process(p, buffer);
        process(fresh, expected);
        SCOPED_TRACE(testing::Message() << "block " << k);
        expectSameSamples(buffer, expected, 2);
    }
    EXPECT_EQ(p.meter.sampleRate, 96000.0f);
}

TEST(ProcessorChain, MatchesTheStagesInOrder)
{
    struct Case
    {
        float gain, punch, color;
        bool compressorOff;
    };
    // Cases mix compressor on and off. Punch 1/3 gives width 0.5, and Punch 0 gives width 0.
    const Case cases[] = {{0.5f, 0.0f, 0.0f, true}, {0.7f, 1.0f / 3.0f, 0.3f, false}, {0.3f, 1.0f, 0.9f, false},
        {0.5f, 0.5f, 0.0f, false}, {0.9f, 0.2f, 0.6f, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "gain " << c.gain << " punch " << c.punch << " color " << c.color);
        VelmoAudioProcessor p;
        p.setParameter(VelmoAudioProcessor::gainParam, c.gain);
        p.setParameter(VelmoAudioProcessor::punchParam, c.punch);
        prepare(p, 2, 2, 44100.0, 300);
        p.compressorBypassed = c.compressorOff;

        ReferenceChain ref(44100.0, 80.0, 80.0, 0.0);
        // Drive, width and output gain are read once after the prepare. No parameter changes them
        // later, so every block uses the same three values.
        const float drive = p.driveGain, width = p.stereoWidth, out = p.outputGain;

        for (int block = 0; block < 6; ++block)
        {
            // Blocks 0 and 1 run on the flat shelf. From block 2 on, both chains glide toward the
            // new Color.
            if (block == 2 && c.color != 0.0f)
            {
                // A Color change after prepare: three parameter sets, gain first.
                p.setParameter(VelmoAudioProcessor::colorParam, c.color);
                Dsp::ParamValues v{44100.0, 1.0, 80.0, 80.0, 0.0, 0.0, 0.0, 0.0};
                // Color 0.3 gives a gain of 7.2, a centre of 4950 and a width of 1800, all above
                // their floors.
                v[4] = std::max(c.color * 24.0f, 1.0f);
                ref.filter->assignParams(v);
                v[2] = std::max(c.color * 16500.0f, 80.0f);
                ref.filter->assignParams(v);
                v[3] = std::max(c.color * 6000.0f, 80.0f);
                ref.filter->assignParams(v);
            }

            juce::AudioSampleBuffer buffer(2, 300), expected(2, 300);
            fillSignal(buffer, block * 300);
            expected.makeCopyOf(buffer);
            process(p, buffer);
            ref.run(expected.getWritePointer(0), expected.getWritePointer(1), 300, drive, width, out, !c.compressorOff);
            expectSameSamples(buffer, expected, 2);

            // Punch 0 must leave the two channels identical, as width 0 does in
            // ReferenceChain::run.
            if (c.punch == 0.0f)
            {
                for (int i = 0; i < 300; ++i)
                    ASSERT_EQ(buffer.getSample(0, i), buffer.getSample(1, i));
            }
        }

        // The meters are compared exactly after all six blocks, so any difference in what either
        // follower saw would show.
        EXPECT_EQ(p.meter.levelL.load(), ref.meter.levelL.load());
        EXPECT_EQ(p.meter.levelR.load(), ref.meter.levelR.load());
    }
}

TEST(ProcessorChain, ThirdOfPunchKeepsTheStereoDifference)
{
    VelmoAudioProcessor p;
    p.setParameter(VelmoAudioProcessor::punchParam, 1.0f / 3.0f);
    // Gain 0 keeps the samples small, so the compressor-free chain stays well within range.
    p.setParameter(VelmoAudioProcessor::gainParam, 0.0f); // keep the driven signal small
    prepare(p, 2, 2, 44100.0, 256);
    p.compressorBypassed = true;
    ASSERT_EQ(p.stereoWidth.load(), 0.5f);

    juce::AudioSampleBuffer buffer(2, 256), in(2, 256);
    fillSignal(in, 0);
    buffer.makeCopyOf(in);
    process(p, buffer);

    // The 80 Hz, 0 dB shelf is flat, so the difference only sees the two gains.
    const float scale = p.driveGain.load() * p.outputGain.load();
    for (int i = 0; i < 256; ++i)
    {
        const float diffIn = in.getSample(1, i) - in.getSample(0, i);
        const float diffOut = buffer.getSample(1, i) - buffer.getSample(0, i);
        ASSERT_NEAR(diffOut, diffIn * scale, 1e-4f) << i;
    }
}

TEST(ProcessorChain, BypassPassesTheInputAndFollowsIt)
{
    VelmoAudioProcessor p;
    p.setParameter(VelmoAudioProcessor::punchParam, 1.0f);
    p.setParameter(VelmoAudioProcessor::colorParam, 0.8f);
    prepare(p, 2, 2, 44100.0, 512);
    // The flag is set after the prepare, so the processor has a filter and compressor it could
    // have used.
    p.bypassed = true;

    // The follower is fed the raw input, so the processor's meter must match one that saw the
    // unprocessed signal.
    MeterEnvelope follower;
    juce::AudioSampleBuffer buffer(2, 512), in(2, 512);
    fillSignal(in, 0, 0.8f, 0.6f);
    buffer.makeCopyOf(in);
    process(p, buffer);

    expectSameSamples(buffer, in, 2);
    for (int i = 0; i < 512; ++i)
        follower.followSample(in.getSample(0, i), in.getSample(1, i));
    EXPECT_EQ(p.meter.levelL.load(), follower.levelL.load());
    EXPECT_EQ(p.meter.levelR.load(), follower.levelR.load());
    // Keeps the test from passing on a silent signal.
    EXPECT_GT(p.meter.levelL.load(), 0.1f);
}

// The host's soft bypass: the framework's bypassed entry, which the processor
// inherits, leaves a stereo block as the wrapper copied it and feeds nothing.
TEST(ProcessorChain, HostBypassedBlockIsLeftAlone)
{
    VelmoAudioProcessor p;
    p.setParameter(VelmoAudioProcessor::punchParam, 1.0f);
    prepare(p, 2, 2, 44100.0, 256);

    juce::AudioSampleBuffer buffer(2, 256), in(2, 256);
    fillSignal(in, 0, 0.8f, 0.6f);
    buffer.makeCopyOf(in);
    juce::MidiBuffer midi;
    // The inherited bypass entry is called directly, so processBlock is not run for this block.
    p.processBlockBypassed(buffer, midi);

    expectSameSamples(buffer, in, 2);
    EXPECT_EQ(p.meter.levelL.load(), 0.0f);
}

TEST(ProcessorChain, EmptyBlockChangesNothing)
{
    VelmoAudioProcessor p;
    p.setParameter(VelmoAudioProcessor::punchParam, 0.6f);
    prepare(p, 2, 2, 44100.0, 128);

    juce::AudioSampleBuffer warmUp(2, 128);
    fillSignal(warmUp, 0, 0.9f, 0.7f);
    process(p, warmUp);

    const Compressor before = p.compressor;
    const float levelL = p.meter.levelL, levelR = p.meter.levelR;

    // A buffer of zero samples with two channels.
    juce::AudioSampleBuffer empty(2, 0);
    process(p, empty);

    EXPECT_TRUE(testsupport::sameSignalState(p.compressor, before));
    // numSamples stays as the warm-up block set it, so the compressor did not run on the empty
    // block.
    EXPECT_EQ(p.compressor.numSamples, before.numSamples);
    EXPECT_EQ(p.meter.levelL.load(), levelL);
    EXPECT_EQ(p.meter.levelR.load(), levelR);
}

TEST(ProcessorChannels, MonoIsTheLeftOutputOfTwoEqualChannels)
{
    // A mono input with one output, and a mono input with two outputs. Each must match a stereo
    // run fed two copies of the same channel.
    for (int outs : {1, 2})
    {
        SCOPED_TRACE(testing::Message() << "outputs " << outs);
        VelmoAudioProcessor mono, stereo;
        for (auto* p : {&mono, &stereo})
        {
            p->setParameter(VelmoAudioProcessor::punchParam, 0.7f);
            p->setParameter(VelmoAudioProcessor::colorParam, 0.4f);
            p->setParameter(VelmoAudioProcessor::gainParam, 0.6f);
        }
        prepare(mono, 1, outs, 44100.0, 256);
        prepare(stereo, 2, 2, 44100.0, 256);

        // The last block is longer than announced: the scratch buffer grows.
        for (int n : {256, 100, 256, 700})
        {
            juce::AudioSampleBuffer m(outs, n), s(2, n);
            fillSignal(m, 0, 0.7f);
            if (outs == 2)
            {
                m.clear(1, 0, n);
                // A stray value on the unused second output must be overwritten with zero.
                m.setSample(1, 3, 0.5f); // must come out zeroed
            }
            s.copyFrom(0, 0, m, 0, 0, n);
            s.copyFrom(1, 0, m, 0, 0, n);

            process(mono, m);
            process(stereo, s);

            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ(m.getSample(0, i), s.getSample(0, i)) << i;
                if (outs == 2)
                {
                    ASSERT_EQ(m.getSample(1, i), 0.0f) << i;
                }
            }
        }
        // Equal meters show that a mono input feeds the follower as two equal channels would.
        EXPECT_EQ(mono.meter.levelL.load(), stereo.meter.levelL.load());
        EXPECT_EQ(mono.meter.levelR.load(), stereo.meter.levelR.load());
    }
}

TEST(ProcessorChannels, OtherInputCountsAreNotProcessed)
{
    struct Case
    {
        int ins, outs;
        bool outputsZeroed;
    };
    // No inputs zeroes the outputs. Three inputs leave the buffer exactly as it came in.
    const Case cases[] = {{0, 2, true}, {3, 2, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ins << " in, " << c.outs << " out");
        VelmoAudioProcessor p;
        p.setParameter(VelmoAudioProcessor::punchParam, 0.5f);
        prepare(p, c.ins, c.outs, 44100.0, 64);
        ASSERT_EQ(p.getTotalNumInputChannels(), c.ins);
        ASSERT_EQ(p.getTotalNumOutputChannels(), c.outs);

        const int channels = std::max(c.ins, c.outs);
        juce::AudioSampleBuffer buffer(channels, 64), in(channels, 64);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 64; ++i)
                in.setSample(ch, i, 0.01f * (float) (i + 1) * (float) (ch + 1));
        buffer.makeCopyOf(in);
        process(p, buffer);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(buffer.getSample(ch, i), c.outputsZeroed ? 0.0f : in.getSample(ch, i));
        // In neither case is the meter fed.
        EXPECT_EQ(p.meter.levelL.load(), 0.0f);
    }
}

TEST(ProcessorChannels, StereoInWithMoreOutputsZeroesTheSurplus)
{
    VelmoAudioProcessor p;
    prepare(p, 2, 4, 44100.0, 32);

    // All four channels start at 0.25. Only the first two may carry output; the surplus must be
    // zeroed.
    juce::AudioSampleBuffer buffer(4, 32);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 32; ++i)
            buffer.setSample(ch, i, 0.25f);
    process(p, buffer);

    for (int i = 0; i < 32; ++i)
    {
        EXPECT_NE(buffer.getSample(0, i), 0.0f);
        EXPECT_EQ(buffer.getSample(2, i), 0.0f);
        EXPECT_EQ(buffer.getSample(3, i), 0.0f);
    }
}

TEST(ProcessorChannels, BufferNarrowerThanTheLayoutIsLeftAlone)
{
    VelmoAudioProcessor p;
    prepare(p, 2, 2, 44100.0, 32);

    // A one-channel buffer under a two-in, two-out layout must come back untouched, including its
    // single nonzero sample.
    juce::AudioSampleBuffer buffer(1, 32);
    buffer.clear();
    buffer.setSample(0, 5, 0.5f);
    process(p, buffer);
    EXPECT_EQ(buffer.getSample(0, 5), 0.5f);
}
