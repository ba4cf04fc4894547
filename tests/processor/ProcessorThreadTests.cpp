// Color changes, prepares, state restores and editor-style reads on other
// threads while the audio thread runs blocks under the callback lock, as the
// wrapper runs them. Built a second time under ThreadSanitizer
// (processor_tsan_tests), where any overlap is reported.

#include "tests/processor/ProcessorTestSupport.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace ProcessorTest;

// The sanitised build names its suite apart, so the two runs stay distinct in CTest.
#ifndef PROCESSOR_THREAD_SUITE
#define PROCESSOR_THREAD_SUITE ProcessorThreads
#endif

TEST(PROCESSOR_THREAD_SUITE, ParameterChangesAndPreparesNeverOverlapABlock)
{
    constexpr int blockSize = 128;
    constexpr int numBlocks = 1500;

    VelmoAudioProcessor p;
    p.setPlayConfigDetails(2, 2, 44100.0, blockSize);
    p.prepareToPlay(44100.0, blockSize);

    std::atomic<bool> audioDone{false};
    std::atomic<int> badSamples{0};

    std::thread audio(
        [&]
        {
            juce::AudioSampleBuffer buffer(2, blockSize);
            juce::MidiBuffer midi;

            for (int k = 0; k < numBlocks; ++k)
            {
                fillSignal(buffer, k * blockSize, 0.5f, 0.4f);
                {
                    const juce::ScopedLock sl(p.getCallbackLock());
                    p.processBlock(buffer, midi);
                }

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (!std::isfinite(buffer.getSample(ch, i)))
                            ++badSamples;
            }

            audioDone = true;
        });

    // The editor's side: Color knob, switches, meter and texts.
    std::thread editor(
        [&]
        {
            for (int k = 0; !audioDone; ++k)
            {
                // (Never 0, which a prepare designs flat.)
                p.setParameter(VelmoAudioProcessor::colorParam, (float) (k % 100 + 1) / 100.0f);
                p.bypassed = (k % 11) == 0;
                p.compressorBypassed = (k % 5) == 0;
                (void) p.meter.levelL.load();
                (void) p.getParameterText(VelmoAudioProcessor::colorParam);
                std::this_thread::yield();
            }
        });

    // The host's side: automation, a state restore and re-preparing.
    std::thread host(
        [&]
        {
            VelmoAudioProcessor other;
            other.setParameter(VelmoAudioProcessor::colorParam, 0.25f);
            juce::MemoryBlock chunk;
            other.getStateInformation(chunk);

            for (int k = 0; !audioDone; ++k)
            {
                p.setParameter(VelmoAudioProcessor::punchParam, (float) (k % 50) / 50.0f);
                p.setParameter(VelmoAudioProcessor::gainParam, (float) (k % 30) / 30.0f);

                if (k % 20 == 0)
                    p.prepareToPlay(k % 40 == 0 ? 48000.0 : 44100.0, blockSize);

                if (k % 25 == 0)
                    p.setStateInformation(chunk.getData(), (int) chunk.getSize());

                juce::MemoryBlock state;
                p.getStateInformation(state);
                std::this_thread::yield();
            }
        });

    audio.join();
    editor.join();
    host.join();

    EXPECT_EQ(badSamples.load(), 0);

    // The next block designs the shelf for the Color that getParameter reports,
    // whichever of the two threads set it last.
    juce::AudioSampleBuffer buffer(2, blockSize);
    juce::MidiBuffer midi;
    fillSignal(buffer, 0);
    p.processBlock(buffer, midi);
    const float color = p.getParameter(VelmoAudioProcessor::colorParam);
    EXPECT_EQ(p.shelf.shelfParams[2], std::max(p.colorFreqMapper.mapValue(color), 80.0f)) << color;
    EXPECT_EQ(p.shelf.shelfParams[3], std::max(p.colorWidthMapper.mapValue(color), 80.0f)) << color;
    EXPECT_EQ(p.shelf.shelfParams[4], std::max(p.colorGainMapper.mapValue(color), 1.0f)) << color;
}

// While a block runs (the wrapper holding the callback lock around it), a
// Color change, a state restore and a prepare on another thread go through
// without waiting for it: the processor takes no lock a block holds.
TEST(PROCESSOR_THREAD_SUITE, ColorChangesAndPreparesNeverWaitForARunningBlock)
{
    VelmoAudioProcessor p;
    p.prepareToPlay(44100.0, 64);
    juce::MemoryBlock chunk;
    {
        VelmoAudioProcessor other;
        other.setParameter(VelmoAudioProcessor::colorParam, 0.25f);
        other.getStateInformation(chunk);
    }

    std::promise<void> blockEnds;
    std::promise<void> blockRuns;
    std::thread audio(
        [&]
        {
            const juce::ScopedLock sl(p.getCallbackLock());
            blockRuns.set_value();
            blockEnds.get_future().wait();
        });
    blockRuns.get_future().wait();

    auto changes = std::async(std::launch::async,
        [&]
        {
            p.setParameter(VelmoAudioProcessor::colorParam, 0.5f);
            p.setStateInformation(chunk.getData(), (int) chunk.getSize());
            p.prepareToPlay(48000.0, 64);
        });
    // (A guard against a hang only: the calls return at once.)
    const bool done = changes.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    blockEnds.set_value();
    audio.join();
    changes.get();

    EXPECT_TRUE(done) << "the calls waited for the running block";
}
