frappe.setup.slides_settings = [
	{
		name: "welcome",
		title: __("Welcome"),
		fields: [
			{
				label: __("Your Language"),
				fieldname: "language",
				fieldtype: "Autocomplete",
				default: "English",
				reqd: 1,
			},
			{
				label: __("Your Country"),
				fieldname: "country",
				fieldtype: "Autocomplete",
				reqd: 1,
			},
		],
	},
];

frappe.setup.on_language_change = function () {
	let session_language = frappe.setup.utils.get_language_name_from_code(frappe.boot.lang || navigator.language) || "English";
	frappe.setup.utils.load_language(session_language);
};

frappe.setup.restore_language = function () {
	let session_language = frappe.setup.utils.get_language_name_from_code(frappe.boot.lang || navigator.language) || 'English';
	return session_language;
};

frappe.setup.slide_language = function (slide) {
	slide.get_field("language").df.default = 'English';
	let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang || navigator.language) || "English";
	if (session_language) { let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang || navigator.language) || 'English'; }
	const legacy = { default: 'English', label: "Language" };
};
