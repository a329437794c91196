# The framework's VST3 wrapper trusts the private data it finds at the end of a host's state: the size
# field of the trailer (a state whose trailer states more bytes than the state holds makes it read out
# of bounds) and the binary tree inside (whose sizes and nesting its reader believes). Either crashes
# the plug-in, and the host, before the plug-in's own code runs. The wrapper unit is compiled from a
# copy of that one source file with both checked; everything else is the framework's own. The patch is
# noted in resources/THIRD-PARTY-NOTICES.txt.

set(wrapper_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")
set(wrapper_source "${wrapper_dir}/juce_VST3_Wrapper.cpp")
file(READ "${wrapper_source}" wrapper_text)

quorbel_patch_text(wrapper_text "${wrapper_source}" [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);]=] [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // QUORBEL: a trailer that states more than the state holds is no trailer; the state is
                // the plug-in's to judge as a whole.
                const auto trailerSize = jucePrivDataIdentifierSize + 2 * sizeof (uint64);
                if (size < trailerSize || privateDataSize > size - trailerSize)
                {
                    pluginInstance->setStateInformation (data, sizeAsInt);
                    return;
                }

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);]=])

quorbel_patch_text(wrapper_text "${wrapper_source}" [=[
                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
                setBypassed (static_cast<bool> (privateData.getProperty ("Bypass", var (false))));]=] [=[
                // QUORBEL: only the private data this wrapper writes is read; the binary tree reader
                // believes the sizes and the nesting of whatever it is given.
                for (const bool bypassed : { false, true })
                {
                    ValueTree privateData (kJucePrivateDataIdentifier);
                    privateData.setProperty ("Bypass", var (bypassed), nullptr);
                    MemoryOutputStream expected;
                    privateData.writeToStream (expected);

                    if (expected.getDataSize() == static_cast<size_t> (sizeInBytes)
                         && std::memcmp (expected.getData(), data, expected.getDataSize()) == 0)
                        setBypassed (bypassed);
                }]=])

set(patched_dir "${CMAKE_BINARY_DIR}/juce_patched/VST3")
file(WRITE "${patched_dir}/juce_VST3_Wrapper.cpp.new" "${wrapper_text}")
file(COPY_FILE "${patched_dir}/juce_VST3_Wrapper.cpp.new" "${patched_dir}/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper_source}")

# The copy takes the place of the unit that includes the original; its relative includes
# ("../utility/...") resolve against the framework's folder.
get_target_property(wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER wrapper_sources EXCLUDE REGEX "juce_audio_plugin_client_VST3\\.cpp$")
list(APPEND wrapper_sources "${patched_dir}/juce_VST3_Wrapper.cpp")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${wrapper_sources})
target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${wrapper_dir}")
