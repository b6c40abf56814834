frappe.setup.SetupWizard = class SetupWizard extends frappe.ui.Slides {
	constructor(args = {}) {
		super(args);
		$.extend(this, args);
	}
};

function language_from_boot() {
let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "Vietnamese";
return session_language;
}

function language_from_boot_single_quotes() {
let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "Vietnamese";
return session_language;
}

function language_from_values() {
let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "Vietnamese";
return session_language;
}

frappe.setup.utils = {
	bind_language_events: function (slide) {
		slide.get_input("language").on("change", function () {
			setTimeout(() => {
				let current_selection = $(this).val();
				let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "Vietnamese";
				let session_language_b =
					frappe.setup.utils.get_language_name_from_code(
						frappe.boot.lang || navigator.language
					) ||
					"French";
				frappe.setup.utils.load_language(session_language);
			}, 500);
		});
	},
	a: function () {
			{
				let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "Vietnamese";
			}
	},
	b: function () {
			{
				let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "Vietnamese";
			}
	},
	c: function (current_selection) {
			{
				let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "Vietnamese";
			}
	},
	d: function (current_selection) {
			{
				let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "Vietnamese";
			}
	},
};
