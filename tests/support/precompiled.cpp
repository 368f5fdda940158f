// SPDX-License-Identifier: GPL-3.0-or-later
// The translation unit that builds the test areas' shared precompiled header.
