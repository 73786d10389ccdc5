# The Debian package that `make package` builds with CPack: the install tree under /usr, the
# programs stripped, the library dependencies found by dpkg-shlibdeps. What Qt loads at run time
# and no library dependency names is added by hand:
#   - libqt6svg6: the SVG image and icon engine plugins that draw the icon and the toolbar pictures;
#   - qt6-translations-l10n: Qt's own texts in the user's language, which the program loads;
#   - the X11 and offscreen platform plugins ship in libqt6gui6, which dpkg-shlibdeps names
#     already; the Wayland plugin is recommended, as Qt falls back to X11 without it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kurvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kurvex developers")
set(CPACK_PACKAGE_CONTACT "The Kurvex developers <${KURVEX_PACKAGE_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plot the graph of y = f(x)")
set(CPACK_PACKAGE_DESCRIPTION
"Kurvex plots the graph of a function of one variable. Type a formula for y in
terms of x, the first and last x and the step, and watch the points appear on
the chart as they are computed; stop the computation at any point. Read the
coordinates under the mouse, zoom and scroll the chart, save and open point
tables as graph files or text files, save the chart as a picture and print it.

The interface is in Russian. Every intermediate value of a formula is computed
in 80-bit extended precision and passed on with 15 significant digits.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Without a site, the package has no Homepage field.
if(KURVEX_SITE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KURVEX_SITE})
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
